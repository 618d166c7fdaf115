// The sync over the fakes of the sources' APIs: what is new is imported as `add` would,
// the same bytes are not, a 304 changes nothing, a failure keeps the add-on's version and
// stores its reason, hostile archives are refused, a rate limit fails without asking.
#include "catalogue/sync/source_sync.h"
#include "catalogue/files/file_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <fmt/format.h>
#include <openssl/evp.h>

#include <chrono>

#include "catalogue/db/migrations.h"
#include "catalogue/sync/category_map.h"
#include "catalogue/sync/personal_setup.h"
#include "catalogue/sync/source_store.h"
#include "source_apis.h"
#include "store_engines.h"
#include "temp_dir.h"

namespace veltro::catalogue {
namespace {

using namespace std::chrono_literals;
using Kind = SourceOutcome::Kind;
using veltro::test::FakeAsset;
using veltro::test::FakeRelease;
using veltro::test::releaseManifest;

// One member of a test archive. With `link` set the entry gets the file type of a Unix symbolic
// link, and `data` is then the link's target, as "/etc" is in the failure cases.
struct ZipEntry {
    std::string name;
    std::string data;
    bool link = false;
};

// A ZIP of `entries` made with libzip; names ending in "/" are folders.
std::string zipBytes(const std::filesystem::path& scratch, const std::vector<ZipEntry>& entries) {
    int error = 0;
    // ZIP_TRUNCATE matters because release() passes the same scratch path each time. Without it
    // libzip would open the earlier archive and add to it, so the entries of one release would
    // meet those of the next.
    zip_t* zip = zip_open(scratch.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    EXPECT_NE(zip, nullptr);
    // EXPECT_NE records the failure but does not leave the function, so this return keeps the null
    // handle from the calls below.
    if (!zip) return {};
    for (const auto& e : entries) {
        zip_int64_t index = 0;
        if (e.name.ends_with('/')) {
            index = zip_dir_add(zip, e.name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            // The last argument, 0, leaves the buffer with its owner: libzip neither copies nor
            // frees it, and reads it only in zip_close. The loop must therefore take its entries
            // by reference, since a copy would be gone by then.
            zip_source_t* source = zip_source_buffer(zip, e.data.data(), e.data.size(), 0);
            index = zip_file_add(zip, e.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        }
        EXPECT_GE(index, 0) << e.name;
        if (e.link) {
            // For ZIP_OPSYS_UNIX the upper 16 bits of the external attributes hold the file's
            // mode. S_IFLNK | 0777 is octal 120777, or 0xA1FF, so the stored value is 0xA1FF0000.
            zip_file_set_external_attributes(zip, static_cast<zip_uint64_t>(index), 0,
                                             ZIP_OPSYS_UNIX, (S_IFLNK | 0777u) << 16);
        }
    }
    // The archive is written to disk only here, so reading the file back has to come after it.
    EXPECT_EQ(zip_close(zip), 0);
    return veltro::test::readFile(scratch);
}

// `extra` goes in between the title and the file line, so it must end in its own newline, or
// "Foo.lua" would become part of its last line.
std::string toc(const std::string& title, const std::string& extra = "") {
    return "## Interface: 11503\n## Title: " + title + "\n" + extra + "Foo.lua\n";
}

// A release.json asset that declares `file` to be for "classic" with interface 11503. `file` must
// be spelled exactly as the archive asset beside it, as this name is what ties the two together.
FakeAsset manifest(const std::string& file) {
    return {"release.json", releaseManifest({{file, false, "classic", 11503}})};
}

// Each case on every engine the store runs on.
class SourceSyncTest : public ::testing::TestWithParam<test::EngineFactory> {
  protected:
    // Builds a migrated database with the built-in categories and an empty file store for each
    // test. GTEST_SKIP returns from here, and the test body is then not run, so an engine that is
    // unavailable is never opened.
    void SetUp() override {
        if (!GetParam().unavailable.empty()) GTEST_SKIP() << GetParam().unavailable;
        auto connection = GetParam().open();
        ASSERT_TRUE(connection);
        // Migration needs the raw connection, so it comes before the Store takes ownership of it.
        ASSERT_TRUE(db::migrate(*connection).has_value());
        m_store = std::make_unique<Store>(std::move(connection));
        for (const auto& c : builtInCategories()) ASSERT_TRUE(m_store->putCategory(c));
        auto files = FileStore::open("file:" + (m_tmp.path() / "files").string());
        ASSERT_TRUE(files.has_value());
        m_files = std::make_unique<FileStore>(std::move(*files));
        std::filesystem::create_directories(m_tmp.path() / "work");
    }

    // Runs one pass over the sources in the store, with the three endpoints pointing at the fakes.
    // The settings are built anew on each call, while the stores and the gate carry over from one
    // call to the next. The clock returns m_now without moving it, so a test can compare stored
    // times with m_now exactly.
    SyncReport sync() {
        SyncSettings settings;
        settings.endpoints = {m_fakes.gitHubBase(), m_fakes.wowInterfaceBase(),
                              m_fakes.tukuiBase()};
        settings.fetch.userAgent = sources::defaultUserAgent();
        settings.fetch.tokenHost = sources::hostOf(m_fakes.gitHubBase());
        settings.fetch.stallTime = 2s;
        settings.workFolder = (m_tmp.path() / "work").string();
        return syncSources(*m_store, *m_files, settings, m_gate, [this] { return m_now; });
    }

    // Adds a GitHub source, the kind a new SourceRecord starts with, as source() finds it under
    // that kind. Moving m_now first gives each source a later `added` than the one before. The
    // ASSERT leaves only this helper, so a failed add is reported while the calling test runs on.
    void addSource(const std::string& repo, std::optional<std::int64_t> category = {}) {
        SourceRecord record;
        record.id = repo;
        record.category = category;
        record.added = ++m_now;
        ASSERT_EQ(SourceStore(*m_store).add(record), true);
    }

    // The outer check is for a lookup that failed, the inner one for a source that is not there.
    // Both fail the test, but an empty record is still returned, as a function with a return value
    // cannot use ASSERT.
    SourceRecord source(const std::string& repo) {
        auto found = SourceStore(*m_store).find(sources::SourceKind::GitHub, repo);
        EXPECT_TRUE(found && *found);
        return found && *found ? **found : SourceRecord{};
    }

    // Only a store error fails the test here. An add-on that does not exist is a plain nullopt,
    // which the tests of refused imports rely on.
    std::optional<Addon> addon(const std::string& name) {
        auto found = m_store->addonByName(name);
        EXPECT_TRUE(found.has_value());
        return found ? *found : std::nullopt;
    }

    // A release of the add-on Foo holding `toc` text and `lua`, with its release.json.
    FakeRelease release(const std::string& tag, const std::string& tocText,
                        const std::string& lua = "print(1)") {
        // The archive is read into memory before this returns, so the next release may overwrite
        // scratch.zip.
        const std::string bytes =
            zipBytes(m_tmp.path() / "scratch.zip",
                     {{"Foo/", ""}, {"Foo/Foo.toc", tocText}, {"Foo/Foo.lua", lua}});
        // Each call dates its release a month after the last: 2024-01-01, then 2024-02-01. The
        // older release must therefore be made first. The month is a single digit after a fixed
        // "0", so one test can make at most nine releases this way.
        return {tag,
                false,
                false,
                "2024-0" + std::to_string(++m_month) + "-01T00:00:00Z",
                {{"Foo-" + tag + "-classic.zip", bytes}, manifest("Foo-" + tag + "-classic.zip")}};
    }

    // Picks out the requests for a repository's list of releases. Ending the prefix in
    // "/releases?" leaves out downloads as well as repositories whose names merely begin with
    // `repo`.
    std::vector<veltro::test::RecordedRequest> listRequests(const std::string& repo) {
        std::vector<veltro::test::RecordedRequest> out;
        for (const auto& r : m_fakes.requests()) {
            if (r.target.starts_with("/github/repos/" + repo + "/releases?")) out.push_back(r);
        }
        return out;
    }

    // Declared first and so destroyed last: the file store below keeps its files in this folder
    // and must be gone before it.
    veltro::test::TempDir m_tmp;
    veltro::test::FakeSourceApis m_fakes;
    // Shared by the syncs of one test, so what it learns about a host in one sync is still there
    // in the next.
    sources::HostGate m_gate;
    std::unique_ptr<Store> m_store;
    std::unique_ptr<FileStore> m_files;
    // The syncs' clock. It moves only when a test adds a source, never during a sync.
    std::int64_t m_now = 1'700'000'000'000;
    int m_month = 0;
};

TEST_P(SourceSyncTest, ANewReleaseIsImportedWithTheTocsFieldsAndACategory) {
    m_fakes.setReleases(
        "owner/foo",
        {release("v1", toc("|cff00ff00Foo|r Bags", "## X-Category: Bags & Inventory\n"))});
    addSource("owner/foo");
    const SyncReport report = sync();
    ASSERT_EQ(report.outcomes.size(), 1u);
    EXPECT_EQ(report.outcomes[0].kind, Kind::Imported) << report.outcomes[0].text;
    const auto foo = addon("Foo");
    ASSERT_TRUE(foo);
    EXPECT_EQ(foo->version, 1);
    // The TOC's colour codes are stripped: "|cff00ff00Foo|r Bags" is stored as "Foo Bags".
    EXPECT_EQ(foo->title, "Foo Bags");
    EXPECT_EQ(foo->interfaceVersion, 11503);
    // "Bags & Inventory" from X-Category is mapped to the built-in category 13.
    EXPECT_EQ(foo->categories, std::vector<std::int64_t>{13});
    EXPECT_NE(foo->topicId, 0);
    const SourceRecord record = source("owner/foo");
    EXPECT_EQ(record.addonName, "Foo");
    EXPECT_EQ(record.lastVersion, "v1");
    // Equal and not merely close, because the clock stands still while a sync runs.
    EXPECT_EQ(record.lastSuccess, m_now);
    EXPECT_EQ(record.lastError, "");
    EXPECT_EQ(record.pageUrl, "https://github.com/owner/foo/releases/tag/v1");
    EXPECT_FALSE(record.etag.empty());
    EXPECT_EQ(SourceStore(*m_store).pageOfAddon("Foo"), record.pageUrl);
}

TEST_P(SourceSyncTest, TheCategoryComesFromTheSourceThenTheTocThenTheCatchAll) {
    struct Case {
        const char* name;
        std::optional<std::int64_t> sourceCategory;
        std::string tocExtra;
        std::int64_t category;
    };
    // The first case has a category on the source and another in the TOC, so 31 shows that the
    // source wins. The later cases leave the source's category empty, which lets the TOC and then
    // the catch-all decide.
    const Case cases[] = {
        {"the source's own", 31, "## X-Category: Bags\n", 31},
        {"X-Category mapped", std::nullopt, "## X-Category: Action Bars\n", 11},
        {"Category mapped", std::nullopt, "## Category: Quests & Leveling\n", 21},
        {"nothing said: the catch-all", std::nullopt, "", kCatchAllCategory},
        {"an unknown word: the catch-all", std::nullopt, "## X-Category: Roleplay\n",
         kCatchAllCategory},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string repo = "owner/case" + std::to_string(n++);
        // Makes every case a first import, whose category cannot be left over from the case
        // before. In the first round there is no Foo yet, and the call must succeed all the same.
        ASSERT_TRUE(m_store->removeAddon("Foo"));
        // The repository's name serves as the Lua text, so no two cases have archives with the
        // same bytes.
        m_fakes.setReleases(repo, {release("v1", toc("Foo", c.tocExtra), repo)});
        addSource(repo, c.sourceCategory);
        sync();
        // Taken out again so that the next round's sync has only its own source to visit.
        ASSERT_TRUE(SourceStore(*m_store).remove(sources::SourceKind::GitHub, repo));
        const auto foo = addon("Foo");
        ASSERT_TRUE(foo);
        EXPECT_EQ(foo->categories, std::vector<std::int64_t>{c.category});
    }
}

TEST_P(SourceSyncTest, TheSameBytesAreNotImportedAndA304ChangesNothing) {
    const FakeRelease v1 = release("v1", toc("Foo"));
    m_fakes.setReleases("owner/foo", {v1});
    addSource("owner/foo");
    ASSERT_EQ(sync().outcomes.at(0).kind, Kind::Imported);

    // A new tag with the very same archive.
    FakeRelease v2 = v1;
    // A copy of v1 keeps its assets, so the archive is the same to the byte. Calling release()
    // again could give other bytes, since ZIP entries carry modification times.
    v2.tag = "v2";
    v2.publishedAt = "2025-01-01T00:00:00Z";
    m_fakes.setReleases("owner/foo", {v2, v1});
    EXPECT_EQ(sync().outcomes.at(0).kind, Kind::SameBytes);
    EXPECT_EQ(addon("Foo")->version, 1);
    // The source moves on to the new tag although the add-on stays at version 1, so the release is
    // not taken for news again.
    EXPECT_EQ(source("owner/foo").lastVersion, "v2");

    m_fakes.clearRequests();
    // Read before the sync, so that the request is compared with the tag stored by the sync before
    // it.
    const std::string etag = source("owner/foo").etag;
    EXPECT_EQ(sync().outcomes.at(0).kind, Kind::Unchanged);
    const auto asked = listRequests("owner/foo");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].header("if-none-match"), etag);
    EXPECT_EQ(m_fakes.requests().size(), 1u);  // no download
    EXPECT_EQ(addon("Foo")->version, 1);
}

TEST_P(SourceSyncTest, ANewerReleaseIsTheNextVersion) {
    const FakeRelease v1 = release("v1", toc("Foo"));
    m_fakes.setReleases("owner/foo", {v1});
    addSource("owner/foo");
    sync();
    // The other Lua text is what makes this a new version, as equal bytes would end as SameBytes.
    // v1 stays in the list, so the newer release has to be picked from the two.
    m_fakes.setReleases("owner/foo", {release("v2", toc("Foo"), "print(2)"), v1});
    const SyncReport report = sync();
    EXPECT_EQ(report.outcomes.at(0).kind, Kind::Imported);
    EXPECT_EQ(report.outcomes.at(0).version, 2);
    EXPECT_EQ(addon("Foo")->version, 2);
    EXPECT_EQ(source("owner/foo").lastVersion, "v2");
}

TEST_P(SourceSyncTest, AFailureKeepsTheVersionStoresTheReasonAndAsksInFullNextTime) {
    const FakeRelease v1 = release("v1", toc("Foo"));
    m_fakes.setReleases("owner/foo", {v1});
    addSource("owner/foo");
    sync();
    // The state after the good import, against which every failed try below is compared.
    const std::string goodTag = source("owner/foo").etag;
    const std::string goodArchive = addon("Foo")->archiveSha256;

    struct Case {
        const char* name;
        std::vector<ZipEntry> entries;
        std::string reason;  // held by the stored error
    };
    // Each archive has a proper Foo folder and TOC, so only its third entry can be the cause of
    // the refusal.
    const Case cases[] = {
        {"an entry with ..",
         {{"Foo/", ""}, {"Foo/Foo.toc", toc("Foo")}, {"Foo/../../x", "x"}},
         ".."},
        {"a link", {{"Foo/", ""}, {"Foo/Foo.toc", toc("Foo")}, {"Foo/l", "/etc", true}}, "link"},
        {"a file at the top",
         {{"Foo/", ""}, {"Foo/Foo.toc", toc("Foo")}, {"x.txt", "x"}},
         "top level"},
    };
    int n = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string tag = "v" + std::to_string(n++);
        const std::string file = "Foo-" + tag + "-classic.zip";
        // `n` has already been raised for the tag, so v2 is dated 2025-03-01 and v4 2025-05-01,
        // all later than v1. The good v1 is still listed, yet the sync must fail and not fall back
        // to it.
        m_fakes.setReleases(
            "owner/foo", {{tag,
                           false,
                           false,
                           "2025-0" + std::to_string(n) + "-01T00:00:00Z",
                           {{file, zipBytes(m_tmp.path() / "bad.zip", c.entries)}, manifest(file)}},
                          v1});
        const SyncReport report = sync();
        ASSERT_EQ(report.outcomes.size(), 1u);
        EXPECT_EQ(report.outcomes[0].kind, Kind::Failed);
        const SourceRecord record = source("owner/foo");
        EXPECT_NE(record.lastError.find(c.reason), std::string::npos) << record.lastError;
        // The stored reason begins with the archive's name, as in "Foo-v2-classic.zip: ".
        EXPECT_TRUE(record.lastError.starts_with(file + ": ")) << record.lastError;
        EXPECT_TRUE(record.lastTryFailed);
        // The tag of the last good list is kept, though the next request does not send it. That a
        // tag is stored is therefore not enough for a conditional request; the failed try counts
        // too.
        EXPECT_EQ(record.etag, goodTag);
        EXPECT_EQ(record.lastVersion, "v1");
        EXPECT_EQ(addon("Foo")->version, 1);
        EXPECT_EQ(addon("Foo")->archiveSha256, goodArchive);

        // The next try asks without If-None-Match, and fails again the same way.
        m_fakes.clearRequests();
        // A conditional request could be answered with a 304, which has no list in it to try again
        // from.
        EXPECT_TRUE(sync().anyFailed());
        const auto asked = listRequests("owner/foo");
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].header("if-none-match"), "");
    }
    // Once a good release comes, the source succeeds again.
    m_fakes.setReleases("owner/foo", {release("v9", toc("Foo"), "print(9)"), v1});
    // v9 is dated 2024-02-01, as only v1 came from release() before it. That is enough, because
    // the refused releases of 2025 are no longer in the list.
    EXPECT_EQ(sync().outcomes.at(0).kind, Kind::Imported);
    EXPECT_EQ(source("owner/foo").lastError, "");
    EXPECT_FALSE(source("owner/foo").lastTryFailed);
}

TEST_P(SourceSyncTest, ARenamedRepositoryIsFollowedAndRemembered) {
    m_fakes.setReleases("owner/newname", {release("v1", toc("Foo"))});
    m_fakes.renameRepository("owner/oldname", "owner/newname");
    addSource("owner/oldname");
    EXPECT_EQ(sync().outcomes.at(0).kind, Kind::Imported);
    const auto all = SourceStore(*m_store).all();
    ASSERT_TRUE(all.has_value());
    // The existing row takes the new name; no second source is added next to the old one.
    ASSERT_EQ(all->size(), 1u);
    EXPECT_EQ(all->front().id, "owner/newname");
    // The next sync asks the new name directly.
    m_fakes.clearRequests();
    EXPECT_EQ(sync().outcomes.at(0).kind, Kind::Unchanged);
    EXPECT_EQ(listRequests("owner/newname").size(), 1u);
    EXPECT_EQ(listRequests("owner/oldname").size(), 0u);
}

TEST_P(SourceSyncTest, AnOnlyZipIsTakenOnlyWhenItsTocDeclaresClassicEra) {
    // The release has no release.json and "Foo-1.zip" names no game version, so the interface
    // number in the TOC is all there is to judge by. 110000 is not a Classic Era number.
    const std::string mainline =
        zipBytes(m_tmp.path() / "m.zip", {{"Foo/", ""}, {"Foo/Foo.toc", "## Interface: 110000\n"}});
    m_fakes.setReleases("owner/foo",
                        {{"v1", false, false, "2024-01-01T00:00:00Z", {{"Foo-1.zip", mainline}}}});
    addSource("owner/foo");
    const SyncReport report = sync();
    ASSERT_EQ(report.outcomes.size(), 1u);
    EXPECT_EQ(report.outcomes[0].kind, Kind::Failed);
    EXPECT_NE(report.outcomes[0].text.find("Classic Era"), std::string::npos);
    EXPECT_FALSE(addon("Foo"));
}

TEST_P(SourceSyncTest, ARateLimitFailsEverySourceWithoutAskingAgainAndTheSyncGoesOn) {
    m_fakes.setReleases("owner/a", {release("v1", toc("Foo"))});
    addSource("owner/a");
    addSource("owner/b");
    // Taken from the system clock and not from m_now. An hour ahead keeps the limit in force for
    // the whole test, however slow the run.
    const auto reset = std::chrono::duration_cast<std::chrono::seconds>(
                           (std::chrono::system_clock::now() + 1h).time_since_epoch())
                           .count();
    m_fakes.limitRate(reset);
    const SyncReport report = sync();
    ASSERT_EQ(report.outcomes.size(), 2u);
    EXPECT_EQ(report.count(Kind::Failed), 2);
    EXPECT_EQ(m_fakes.requests().size(), 1u);  // the second source was not asked
    // The source that was not asked still gets a reason stored, so its failure can be seen.
    EXPECT_FALSE(source("owner/b").lastError.empty());
    EXPECT_FALSE(addon("Foo"));
}

// Gives the digest as lower-case hex, two digits a byte, so 32 characters for MD5. The 02 in the
// format keeps leading zeros: a byte of 10 becomes "0a", not "a".
std::string md5Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_md5(), nullptr);
    std::string hex;
    for (unsigned int i = 0; i < size; ++i) hex += fmt::format("{:02x}", digest[i]);
    return hex;
}

TEST_P(SourceSyncTest, WowInterfaceAndTukuiSourcesAreImportedWithTheirCategories) {
    // This TOC names no category, so the one expected for Bars can come only from the WowInterface
    // list. The one for Frames comes from its X-Category line.
    const std::string bars =
        zipBytes(m_tmp.path() / "bars.zip", {{"Bars/", ""}, {"Bars/Bars.toc", toc("Bars")}});
    const std::string frames = zipBytes(
        m_tmp.path() / "frames.zip",
        {{"Frames/", ""}, {"Frames/Frames.toc", toc("Frames", "## X-Category: Unit Frames\n")}});
    m_fakes.setWowInterfaceFiles(
        {{{"UID", "100"},
          {"UICATID", "19"},
          {"UIVersion", "1.2"},
          {"UIDate", 1714550400000},
          {"UIName", "Bars"},
          {"UIFileInfoURL", "https://www.wowinterface.com/downloads/info100"},
          {"UICompatibility", {{{"version", "1.15.2"}, {"name", "Classic"}}}},
          {"UIDir", {"Bars"}}},
         {{"UID", "200"},
          {"UICATID", "19"},
          {"UIVersion", "2.0"},
          {"UIDate", 1714550400000},
          {"UIName", "Broken"},
          {"UICompatibility", {{{"version", "1.15.2"}, {"name", "Classic"}}}},
          {"UIDir", {"Bars"}}}});
    // Joins the files' UICATID "19" to a title, and it is the title that is mapped: "Action Bar
    // Mods" becomes category 11.
    m_fakes.setWowInterfaceCategories({{{"UICATID", "19"}, {"UICATTitle", "Action Bar Mods"}}});
    m_fakes.setWowInterfaceDetails("100", {{{"UID", "100"},
                                            {"UIMD5", md5Hex(bars)},
                                            {"UIFileName", "Bars-1.2.zip"},
                                            {"UIDownload", m_fakes.publishFile(bars)},
                                            {"UIPending", "0"}}});
    // A download whose bytes are not those the list's MD5 names.
    m_fakes.setWowInterfaceDetails("200", {{{"UID", "200"},
                                            {"UIMD5", md5Hex("something else")},
                                            {"UIFileName", "Broken-2.0.zip"},
                                            {"UIDownload", m_fakes.publishFile(bars)},
                                            {"UIPending", "0"}}});
    m_fakes.setTukuiAddons({{{"id", 2},
                             {"slug", "frames"},
                             {"name", "Frames"},
                             {"url", m_fakes.publishFile(frames)},
                             {"version", "13.0"},
                             {"patch", {"1.15.2"}},
                             {"web_url", "https://tukui.example/frames"}}});
    SourceStore table(*m_store);
    // The outcomes below are read by position, in the order the sources are added here.
    for (const auto& [kind, id] : {std::pair{sources::SourceKind::WowInterface, "100"},
                                   {sources::SourceKind::WowInterface, "200"},
                                   {sources::SourceKind::Tukui, "frames"}}) {
        SourceRecord record;
        record.kind = kind;
        record.id = id;
        record.added = ++m_now;
        ASSERT_EQ(table.add(record), true);
    }

    const SyncReport report = sync();
    ASSERT_EQ(report.outcomes.size(), 3u);
    EXPECT_EQ(report.outcomes[0].kind, Kind::Imported) << report.outcomes[0].text;
    // The broken download stands between two good ones, which shows that a failure does not keep
    // the later sources from being imported.
    EXPECT_EQ(report.outcomes[1].kind, Kind::Failed);
    EXPECT_NE(report.outcomes[1].text.find("MD5"), std::string::npos) << report.outcomes[1].text;
    EXPECT_EQ(report.outcomes[2].kind, Kind::Imported) << report.outcomes[2].text;
    EXPECT_EQ(addon("Bars")->categories, std::vector<std::int64_t>{11});
    EXPECT_EQ(addon("Frames")->categories, std::vector<std::int64_t>{12});
    auto wowi = table.find(sources::SourceKind::WowInterface, "100");
    ASSERT_TRUE(wowi && *wowi);
    EXPECT_EQ((*wowi)->lastVersion, "1.2");
    EXPECT_EQ((*wowi)->pageUrl, "https://www.wowinterface.com/downloads/info100");
    auto tukui = table.find(sources::SourceKind::Tukui, "frames");
    ASSERT_TRUE(tukui && *tukui);
    EXPECT_EQ((*tukui)->pageUrl, "https://tukui.example/frames");
}

TEST_P(SourceSyncTest, APersonalCatalogueIsPreparedOnce) {
    // Needs a store of its own, because SetUp has already put the categories into the fixture's.
    auto connection = GetParam().open();
    ASSERT_TRUE(connection);
    ASSERT_TRUE(db::migrate(*connection).has_value());
    Store store(std::move(connection));
    // True means that the catalogue was prepared by this call, false that it had been before.
    // Comparing with the value also makes an error fail the test, which a plain truth check on the
    // result would not tell from false.
    EXPECT_EQ(preparePersonalCatalogue(store, [] { return 1; }), true);
    const auto listed = SourceStore(store).all();
    ASSERT_TRUE(listed.has_value());
    // A lower bound, so the built-in list of sources can grow without a change here.
    EXPECT_GE(listed->size(), 30u);
    EXPECT_EQ(store.categories()->size(), builtInCategories().size());
    // A player's change stays: a removed source does not come back at the next start.
    ASSERT_TRUE(SourceStore(store).remove(sources::SourceKind::GitHub, listed->front().id));
    EXPECT_EQ(preparePersonalCatalogue(store, [] { return 2; }), false);
    // One fewer than at first: the second call neither restored the removed source nor added the
    // others twice.
    EXPECT_EQ(SourceStore(store).all()->size(), listed->size() - 1);
}

// Each engine's name becomes part of its tests' names, so GoogleTest needs it to be unique and
// made of letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Engines, SourceSyncTest, ::testing::ValuesIn(test::storeEngines()),
                         [](const auto& param) { return param.param.name; });

}  // namespace
}  // namespace veltro::catalogue
