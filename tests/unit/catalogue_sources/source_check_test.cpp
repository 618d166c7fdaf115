/*
 * Checks add-on sources on GitHub, WoWInterface and Tukui against fake servers and compares what
 * checkSource returns: a new release, unchanged, or a failure with its text. A SourceState
 * describes the source and what the last check left behind, and the entity tag from one result is
 * put into the next state to make the next request conditional. Fetchers are made per check or per
 * simulated sync, while the HostGate lives as long as the test, so what it learns about a host
 * outlasts a fetcher. The fakes record their requests, which lets the tests prove that something
 * was not asked.
 */
#include "catalogue/sources/source_check.h"

#include <gtest/gtest.h>

#include "catalogue/sources/release_download.h"
#include "source_apis.h"
#include "temp_dir.h"

namespace veltro::catalogue::sources {
namespace {

using namespace std::chrono_literals;
using test::FakeAsset;
using test::FakeManifestEntry;
using test::FakeRelease;
using test::releaseManifest;

// Each entry gives the file, whether it is a nolib build, its flavor and its interface number. The
// mainline file comes first, so code that simply took the first entry would fail.
const FakeAsset kClassicManifest{"release.json",
                                 releaseManifest({{"A-mainline.zip", false, "mainline", 110000},
                                                  {"A-classic.zip", false, "classic", 11502}})};
const FakeAsset kMainlineManifest{"release.json",
                                  releaseManifest({{"A-mainline.zip", false, "mainline", 110000}})};

// Holds the fake servers, the gate and a temporary folder for one test, with helpers that run a
// check against those servers.
class SourceCheckTest : public ::testing::Test {
  protected:
    // Points each of the three kinds of source at its fake, so no check reaches the real sites.
    SourceEndpoints endpoints() const {
        return {m_fakes.gitHubBase(), m_fakes.wowInterfaceBase(), m_fakes.tukuiBase()};
    }
    // Runs one check with a fetcher of its own, so lists kept by a fetcher are not reused between
    // calls. Only m_gate is shared, and the rate limit test depends on that.
    SourceCheck check(const SourceState& source) {
        FetchSettings settings;
        settings.userAgent = defaultUserAgent();
        settings.tokenHost = hostOf(m_fakes.gitHubBase());
        // Keeps the test of the silent server short. The error text expected there names this same
        // one second.
        settings.stallTime = 1s;
        SourceFetcher fetcher(settings, m_gate);
        return checkSource(source, endpoints(), fetcher);
    }
    // The address of the published asset `name` of OWNER/REPO's release `tag`.
    std::string assetUrl(const std::string& repo, const std::string& tag, const std::string& name) {
        // Looks the address up through the fake's release list, since the tests do not know how
        // the fake builds it. This request is recorded too, so call it before clearRequests() or
        // away from tests that count requests.
        SourceFetcher fetcher(FetchSettings{}, m_gate);
        const auto answer = fetcher.get(
            {m_fakes.gitHubBase() + "/repos/" + repo + "/releases", kGitHubJson, std::nullopt});
        const auto releases = readGitHubReleases(answer ? answer->body : "");
        // value_or returns a vector by value, which the loop keeps alive while it runs. After a
        // failed read the vector is empty, and the text returned at the end cannot equal a real
        // address, so the caller's comparison fails visibly.
        for (const GitHubRelease& release : releases.value_or(std::vector<GitHubRelease>{})) {
            if (release.tagName != tag) continue;
            if (const GitHubAsset* asset = findAsset(release, name)) return asset->url;
        }
        return "<no such asset>";
    }
    // Leaves kind, tag and last version at their defaults, which makes this a GitHub source that
    // has never been checked.
    static SourceState gitHub(std::string id) {
        SourceState state;
        state.id = std::move(id);
        return state;
    }

    test::FakeSourceApis m_fakes;
    HostGate m_gate;
    test::TempDir m_tmp;
};

TEST_F(SourceCheckTest, GitHubTakesTheNewestClassicEraRelease) {
    struct Case {
        const char* name;
        std::vector<FakeRelease> releases;
        Prereleases prereleases;
        std::string tag;   // the release taken
        std::string file;  // the asset taken
        // True when nothing but being the sole .zip spoke for the asset, so the .toc inside still
        // has to confirm it.
        bool needsToc;
    };
    const FakeAsset zip{"A-classic.zip", "PK classic"};
    const FakeAsset mainlineZip{"A-mainline.zip", "PK mainline"};
    // A release is given as tag, draft, pre-release, publishing time and assets, newest first. The
    // cases show the order of trust: release.json decides if it is there, then a "-classic.zip"
    // name, then a lone .zip. A newer release without a Classic Era file does not end the search;
    // the older v2 is taken instead of v3.
    const Case cases[] = {
        {"release.json names the classic file",
         {{"v2", false, false, "2024-02-01T00:00:00Z", {mainlineZip, zip, kClassicManifest}}},
         Prereleases::Skip,
         "v2",
         "A-classic.zip",
         false},
        {"drafts and pre-releases skipped",
         {{"v4", true, false, "", {zip, kClassicManifest}},
          {"v3", false, true, "2024-03-01T00:00:00Z", {zip, kClassicManifest}},
          {"v2", false, false, "2024-02-01T00:00:00Z", {zip, kClassicManifest}}},
         Prereleases::Skip,
         "v2",
         "A-classic.zip",
         false},
        {"pre-release taken when asked",
         {{"v3", false, true, "2024-03-01T00:00:00Z", {zip, kClassicManifest}},
          {"v2", false, false, "2024-02-01T00:00:00Z", {zip, kClassicManifest}}},
         Prereleases::Take,
         "v3",
         "A-classic.zip",
         false},
        {"a mainline-only release passed over",
         {{"v3", false, false, "2024-03-01T00:00:00Z", {mainlineZip, kMainlineManifest}},
          {"v2", false, false, "2024-02-01T00:00:00Z", {mainlineZip, zip, kClassicManifest}}},
         Prereleases::Skip,
         "v2",
         "A-classic.zip",
         false},
        {"nolib entry passed over",
         {{"v1",
           false,
           false,
           "2024-01-01T00:00:00Z",
           {{"A-nolib.zip", "PK"},
            {"A.zip", "PK"},
            {"release.json", releaseManifest({{"A-nolib.zip", true, "classic", 11502},
                                              {"A.zip", false, "classic", 11502}})}}}},
         Prereleases::Skip,
         "v1",
         "A.zip",
         false},
        {"no release.json: a -classic.zip name",
         {{"v1", false, false, "2024-01-01T00:00:00Z", {mainlineZip, zip}}},
         Prereleases::Skip,
         "v1",
         "A-classic.zip",
         false},
        {"no release.json: the only .zip, to be confirmed by its .toc",
         {{"v1", false, false, "2024-01-01T00:00:00Z", {{"A-1.0.zip", "PK"}}}},
         Prereleases::Skip,
         "v1",
         "A-1.0.zip",
         true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own repository, owner/case0, owner/case1 and so on, so the releases
        // of one case cannot answer for another.
        const std::string repo = "owner/case" + std::to_string(n++);
        m_fakes.setReleases(repo, c.releases);
        SourceState state = gitHub(repo);
        state.prereleases = c.prereleases;
        const SourceCheck result = check(state);
        const auto* release = std::get_if<NewRelease>(&result);
        // On a mismatch the message shows the failure's text, or "unchanged", which would
        // otherwise be lost in a bare null pointer report.
        ASSERT_NE(release, nullptr)
            << (std::holds_alternative<CheckFailure>(result) ? std::get<CheckFailure>(result).text
                                                             : "unchanged");
        EXPECT_EQ(release->version, c.tag);
        EXPECT_EQ(release->fileName, c.file);
        EXPECT_EQ(release->downloadUrl, assetUrl(repo, c.tag, c.file));
        // The page is on the public site although the list came from the fake: it is meant for
        // people, while the download address is the one the API gave.
        EXPECT_EQ(release->pageUrl, "https://github.com/" + repo + "/releases/tag/" + c.tag);
        EXPECT_EQ(release->needsClassicToc, c.needsToc);
        // Without a tag the next check could not ask conditionally.
        EXPECT_FALSE(release->etag.empty());
        EXPECT_EQ(release->movedTo, std::nullopt);
        EXPECT_EQ(release->newId, std::nullopt);
    }
}

TEST_F(SourceCheckTest, GitHubFailuresSayWhy) {
    struct Case {
        const char* name;
        std::vector<FakeRelease> releases;
        std::string error;  // after the repository's name
    };
    // A release.json that is present but unusable is a failure, with no falling back to guessing
    // by name: the first case has a lone A.zip that would be taken if release.json were absent.
    // The mainline-only release, passed over elsewhere when an older one fits, is reported here
    // because nothing older exists.
    const Case cases[] = {
        {"release.json that is not JSON",
         {{"v1",
           false,
           false,
           "2024-01-01T00:00:00Z",
           {{"A.zip", "PK"}, {"release.json", "{\"releases\": [oops"}}}},
         " v1: release.json is not JSON"},
        {"only mainline releases",
         {{"v1",
           false,
           false,
           "2024-01-01T00:00:00Z",
           {{"A-mainline.zip", "PK"}, kMainlineManifest}}},
         " v1: release.json lists no Classic Era file"},
        {"release.json names a file the release lacks",
         {{"v1", false, false, "2024-01-01T00:00:00Z", {kClassicManifest}}},
         " v1: release.json names A-classic.zip, which the release does not have"},
        {"only drafts and pre-releases",
         {{"v2", true, false, "", {}}, {"v1", false, true, "2024-01-01T00:00:00Z", {}}},
         " has no release to take"},
        {"no archive",
         {{"v1", false, false, "2024-01-01T00:00:00Z", {{"notes.txt", "x"}}}},
         " v1: the release has no .zip asset"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string repo = "owner/fail" + std::to_string(n++);
        m_fakes.setReleases(repo, c.releases);
        // Compares the whole result, so the exact wording is part of what is tested.
        EXPECT_EQ(check(gitHub(repo)), SourceCheck(CheckFailure{repo + c.error}));
    }
    // No releases were ever set for this repository, so the fake answers 404.
    EXPECT_EQ(check(gitHub("owner/none")),
              SourceCheck(CheckFailure{"GitHub has no repository owner/none (404)"}));
}

TEST_F(SourceCheckTest, GitHubAsksConditionallyAndKnowsTheReleaseItTook) {
    m_fakes.setReleases("o/r",
                        {{"v1", false, false, "2024-01-01T00:00:00Z", {{"A-classic.zip", "PK"}}}});
    const SourceCheck first = check(gitHub("o/r"));
    ASSERT_TRUE(std::holds_alternative<NewRelease>(first));
    const std::string etag = std::get<NewRelease>(first).etag;

    SourceState state = gitHub("o/r");
    state.etag = etag;
    state.lastVersion = "v1";
    // Drops the request of the first check, so the entries counted and indexed below belong to the
    // conditional one.
    m_fakes.clearRequests();
    EXPECT_EQ(check(state), SourceCheck(Unchanged{etag, std::nullopt, std::nullopt}));
    auto requests = m_fakes.requests();
    ASSERT_EQ(requests.size(), 1u);
    // The tag goes back exactly as it was received, quotes included, since servers compare it as
    // opaque text.
    EXPECT_EQ(requests[0].header("if-none-match"), etag);
    EXPECT_EQ(requests[0].header("accept"), "application/vnd.github+json");
    EXPECT_EQ(requests[0].target, "/github/repos/o/r/releases?per_page=10");

    // A 304 is unchanged whatever the last version was: the list is the one read before.
    state.lastVersion = "v0";
    EXPECT_EQ(check(state), SourceCheck(Unchanged{etag, std::nullopt, std::nullopt}));

    // After a failed try it asks in full and offers the release again.
    state.lastTryFailed = true;
    m_fakes.clearRequests();
    // lastVersion is still "v0" here, so v1 counts as new once the list is read in full. With the
    // tag sent, the 304 would have hidden the release whose installation failed.
    const SourceCheck retried = check(state);
    ASSERT_TRUE(std::holds_alternative<NewRelease>(retried));
    EXPECT_EQ(m_fakes.requests().at(0).header("if-none-match"), "");

    // The same release under a new list (another release's draft added) is unchanged.
    m_fakes.setReleases("o/r",
                        {{"v2", true, false, "", {}},
                         {"v1", false, false, "2024-01-01T00:00:00Z", {{"A-classic.zip", "PK"}}}});
    state.lastTryFailed = false;
    state.lastVersion = "v1";
    // The state still has the old tag, so the changed list comes in full. The draft v2 is skipped,
    // v1 equals lastVersion, and the result is unchanged.
    const SourceCheck same = check(state);
    ASSERT_TRUE(std::holds_alternative<Unchanged>(same));
    // The new tag must be handed back even though nothing is new; with the old one kept, each
    // later check would download the full list again.
    EXPECT_NE(std::get<Unchanged>(same).etag, etag);
}

// The releases are stored under the new name only, so a result can only come from following the
// redirect. The caller gets both the final address and the new id, which it can store in place of
// the old one.
TEST_F(SourceCheckTest, GitHubRenameIsFollowedAndReported) {
    m_fakes.setReleases("New/Name",
                        {{"v1", false, false, "2024-01-01T00:00:00Z", {{"A-classic.zip", "PK"}}}});
    m_fakes.renameRepository("old/name", "New/Name");
    const SourceCheck result = check(gitHub("old/name"));
    const auto* release = std::get_if<NewRelease>(&result);
    ASSERT_NE(release, nullptr);
    EXPECT_EQ(release->movedTo, m_fakes.gitHubBase() + "/repos/New/Name/releases?per_page=10");
    EXPECT_EQ(release->newId, "New/Name");
}

TEST_F(SourceCheckTest, GitHubRateLimitStopsAskingUntilTheReset) {
    m_fakes.setReleases("o/a",
                        {{"v1", false, false, "2024-01-01T00:00:00Z", {{"A-classic.zip", "PK"}}}});
    m_fakes.setReleases("o/b",
                        {{"v1", false, false, "2024-01-01T00:00:00Z", {{"B-classic.zip", "PK"}}}});
    // An hour ahead, so the limit cannot run out while the test is running.
    const auto reset = std::chrono::system_clock::now() + 1h;
    m_fakes.limitRate(std::chrono::system_clock::to_time_t(reset));
    const SourceCheck first = check(gitHub("o/a"));
    ASSERT_TRUE(std::holds_alternative<CheckFailure>(first));
    EXPECT_NE(std::get<CheckFailure>(first).text.find("rate limited until"), std::string::npos);
    const SourceCheck second = check(gitHub("o/b"));
    ASSERT_TRUE(std::holds_alternative<CheckFailure>(second));
    // The second check used another repository and a fresh fetcher, yet sent nothing: the count
    // covers both checks. The shared gate remembered that the host is limited.
    EXPECT_EQ(m_fakes.requests().size(), 1u);
}

TEST_F(SourceCheckTest, GitHubStalledListEndsAtTheStallTime) {
    m_fakes.stallRepository("o/slow");
    const SourceCheck result = check(gitHub("o/slow"));
    // The failure names the full request address and the silence of one second, matching the stall
    // time set in check().
    EXPECT_EQ(result, SourceCheck(CheckFailure{
                          "GET " + m_fakes.gitHubBase() +
                          "/repos/o/slow/releases?per_page=10: " + Error::serverSilent(1).text()}));
}

TEST_F(SourceCheckTest, GitHubAssetDownloadFollowsTheRedirectToItsStorage) {
    m_fakes.setReleases("o/r", {{"v1",
                                 false,
                                 false,
                                 "2024-01-01T00:00:00Z",
                                 {{"A-classic.zip", "PK archive"}, kClassicManifest}}});
    const SourceCheck result = check(gitHub("o/r"));
    const auto* release = std::get_if<NewRelease>(&result);
    ASSERT_NE(release, nullptr);
    SourceFetcher fetcher(FetchSettings{}, m_gate);
    const std::string file = (m_tmp / "a.zip").string();
    const auto downloaded = fetcher.download(release->downloadUrl, file, 1 << 20);
    ASSERT_TRUE(downloaded) << downloaded.error().text();
    EXPECT_EQ(test::readFile(file), "PK archive");
    // The last request reached the storage server, so the archive came from where the redirect led
    // and not from the address that was asked first.
    EXPECT_EQ(m_fakes.requests().back().server, "storage");
}

// Builds one entry of WoWInterface's file list. The compatibility is either an array of versions
// or null, and the category is text here, as "24", although the check reports it as a number.
nlohmann::json wowiFile(const char* uid, const char* version, nlohmann::json compatibility) {
    return {{"UID", uid},
            {"UICATID", "24"},
            {"UIVersion", version},
            {"UIDate", 1714550400000},
            {"UIName", "Bars"},
            {"UIAuthorName", "Someone"},
            {"UIFileInfoURL", std::string("https://www.wowinterface.com/downloads/info") + uid},
            {"UICompatibility", std::move(compatibility)},
            {"UIDir", {"Bars"}}};
}

TEST_F(SourceCheckTest, WowInterfaceTakesAClassicEraFileThatIsNotPending) {
    // The outermost braces make an array and the next pair an object, giving a list with one
    // version entry.
    const nlohmann::json classic = {{{"version", "1.15.2"}, {"name", "Classic"}}};
    // File 100 can be taken, 200 is for another game version, 300 fits but is pending, and 400
    // states no compatibility. Details are set for 100 and 300 only, so the other two have to be
    // turned down from the list alone.
    m_fakes.setWowInterfaceFiles({wowiFile("100", "1.2", classic),
                                  wowiFile("200", "3.0", {{{"version", "10.2.7"}, {"name", "DF"}}}),
                                  wowiFile("300", "1.0", classic),
                                  wowiFile("400", "1.0", nullptr)});
    m_fakes.setWowInterfaceDetails("100", {{{"UID", "100"},
                                            {"UIMD5", "d41d8cd98f00b204e9800998ecf8427e"},
                                            {"UIFileName", "Bars-1.2.zip"},
                                            {"UIDownload", "https://cdn.example/100.zip"},
                                            {"UIPending", "0"}}});
    m_fakes.setWowInterfaceDetails(
        "300",
        {{{"UID", "300"}, {"UIDownload", "https://cdn.example/300.zip"}, {"UIPending", "1"}}});
    SourceState state;
    state.kind = SourceKind::WowInterface;

    state.id = "100";
    const SourceCheck taken = check(state);
    const auto* release = std::get_if<NewRelease>(&taken);
    ASSERT_NE(release, nullptr);
    EXPECT_EQ(release->version, "1.2");
    EXPECT_EQ(release->downloadUrl, "https://cdn.example/100.zip");
    EXPECT_EQ(release->pageUrl, "https://www.wowinterface.com/downloads/info100");
    EXPECT_EQ(release->fileName, "Bars-1.2.zip");
    EXPECT_EQ(release->wowInterfaceCategory, 24);
    EXPECT_EQ(release->md5, "d41d8cd98f00b204e9800998ecf8427e");
    const std::string etag = release->etag;

    state.etag = etag;
    state.lastVersion = "1.2";
    EXPECT_EQ(check(state), SourceCheck(Unchanged{etag, std::nullopt, std::nullopt}));
    state.lastTryFailed = true;
    m_fakes.clearRequests();
    // A failed last try makes the check read the list again, but the version in it equals
    // lastVersion, so it is not offered a second time.
    EXPECT_EQ(check(state), SourceCheck(Unchanged{etag, std::nullopt, std::nullopt}));
    EXPECT_EQ(m_fakes.requests().size(), 1u);  // same version: no details asked

    SourceState other;
    other.kind = SourceKind::WowInterface;
    other.etag = "\"old\"";
    other.id = "300";
    // A pending file gives back the old tag, not that of the list just read. With the new tag the
    // next check could be answered "not modified" and would miss the moment the file is released.
    EXPECT_EQ(check(other), SourceCheck(Unchanged{"\"old\"", std::nullopt, std::nullopt}));
    other.id = "200";
    EXPECT_EQ(check(other),
              SourceCheck(CheckFailure{"WoWInterface's file 200 is not for Classic Era"}));
    // A null compatibility is treated like a list without a Classic Era version, not as fitting
    // everything.
    other.id = "400";
    EXPECT_EQ(check(other),
              SourceCheck(CheckFailure{"WoWInterface's file 400 is not for Classic Era"}));
    other.id = "999";
    EXPECT_EQ(check(other), SourceCheck(CheckFailure{"WoWInterface lists no file 999"}));
}

TEST_F(SourceCheckTest, TukuiTakesTheSlugsClassicEraEntry) {
    // ElvUI lists two patches and one of them being 1.15.2 is enough. The other entry has only
    // 10.2.7, so its slug is found and then refused.
    m_fakes.setTukuiAddons({{{"id", 2},
                             {"slug", "elvui"},
                             {"name", "ElvUI"},
                             {"url", "https://tukui.example/elvui-13.0.zip"},
                             {"version", "13.0"},
                             {"patch", {"10.2.7", "1.15.2"}},
                             {"web_url", "https://tukui.example/elvui"}},
                            {{"id", 1},
                             {"slug", "tukui"},
                             {"url", "https://tukui.example/tukui.zip"},
                             {"version", "20"},
                             {"patch", {"10.2.7"}}}});
    SourceState state;
    state.kind = SourceKind::Tukui;
    state.id = "elvui";
    const SourceCheck taken = check(state);
    const auto* release = std::get_if<NewRelease>(&taken);
    ASSERT_NE(release, nullptr);
    EXPECT_EQ(release->version, "13.0");
    EXPECT_EQ(release->downloadUrl, "https://tukui.example/elvui-13.0.zip");
    EXPECT_EQ(release->pageUrl, "https://tukui.example/elvui");
    // The entry has no field for the file name; the expected one is the last part of its download
    // address.
    EXPECT_EQ(release->fileName, "elvui-13.0.zip");

    state.etag = release->etag;
    m_fakes.clearRequests();
    // lastVersion was never set, so this result rests on the 304 answer and not on comparing
    // versions.
    EXPECT_EQ(check(state), SourceCheck(Unchanged{state.etag, std::nullopt, std::nullopt}));
    EXPECT_EQ(m_fakes.requests().at(0).header("if-none-match"), state.etag);
    EXPECT_EQ(m_fakes.requests().size(), 1u);

    // The list is shared by the slugs, so with the tag kept this check would end as unchanged
    // before the entry for "tukui" was looked at.
    state.etag.clear();
    state.id = "tukui";
    EXPECT_EQ(check(state),
              SourceCheck(CheckFailure{"Tukui's add-on tukui is not for Classic Era"}));
    state.id = "none";
    EXPECT_EQ(check(state), SourceCheck(CheckFailure{"Tukui lists no add-on none"}));
}

TEST_F(SourceCheckTest, OneSyncReadsASharedListAtMostTwice) {
    const nlohmann::json classic = {{{"version", "1.15.2"}, {"name", "Classic"}}};
    m_fakes.setWowInterfaceFiles(
        {wowiFile("100", "1.2", classic), wowiFile("300", "1.0", classic)});
    m_fakes.setWowInterfaceDetails(
        "100", {{{"UID", "100"}, {"UIDownload", "https://cdn.example/100.zip"}}});
    m_fakes.setWowInterfaceDetails(
        "300", {{{"UID", "300"}, {"UIDownload", "https://cdn.example/300.zip"}}});
    // Collects the conditional header of each request for the shared list, in order. An empty
    // string stands for a request without a tag, so the result shows both how often and in what
    // way the list was asked for.
    const auto listRequests = [this] {
        std::vector<std::string> tags;
        for (const auto& request : m_fakes.requests()) {
            if (request.target == "/wowi/filelist.json")
                tags.push_back(request.header("if-none-match"));
        }
        return tags;
    };
    FetchSettings settings;
    settings.userAgent = defaultUserAgent();
    SourceFetcher first(settings, m_gate);
    SourceState a;
    a.kind = SourceKind::WowInterface;
    a.id = "100";
    const SourceCheck taken = checkSource(a, endpoints(), first);
    ASSERT_TRUE(std::holds_alternative<NewRelease>(taken));
    const std::string etag = std::get<NewRelease>(taken).etag;
    // Copied before a gets a tag or a last version, so b remains a source that was never checked
    // and needs the list in full, in this sync and in the next.
    SourceState b = a;
    b.id = "300";
    EXPECT_TRUE(std::holds_alternative<NewRelease>(checkSource(b, endpoints(), first)));
    // Two sources, one request: the second check used the list that the fetcher had kept from the
    // first.
    EXPECT_EQ(listRequests(), std::vector<std::string>{""});

    // The next sync: the first source's tag spares the list, the second without one asks once
    // for it, a third with the tag is answered from what was kept.
    m_fakes.clearRequests();
    // A new fetcher stands for a new sync and starts with nothing kept.
    SourceFetcher next(settings, m_gate);
    a.etag = etag;
    a.lastVersion = "1.2";
    EXPECT_EQ(checkSource(a, endpoints(), next),
              SourceCheck(Unchanged{etag, std::nullopt, std::nullopt}));
    EXPECT_TRUE(std::holds_alternative<NewRelease>(checkSource(b, endpoints(), next)));
    SourceState c = a;
    EXPECT_EQ(checkSource(c, endpoints(), next),
              SourceCheck(Unchanged{etag, std::nullopt, std::nullopt}));
    // The tagged request was answered without a list, so b had to fetch it in full. After that c,
    // whose tag belongs to the kept list, caused no third request.
    EXPECT_EQ(listRequests(), (std::vector<std::string>{etag, ""}));
}

TEST_F(SourceCheckTest, DownloadedReleaseIsCheckedAgainstItsMd5) {
    m_fakes.setReleases(
        "o/r", {{"v1", false, false, "2024-01-01T00:00:00Z", {{"A-classic.zip", "PK archive"}}}});
    // Only the address and, per case, the MD5 are filled in; the results below need nothing more.
    NewRelease release;
    release.downloadUrl = assetUrl("o/r", "v1", "A-classic.zip");
    SourceFetcher fetcher(FetchSettings{}, m_gate);
    const std::string file = (m_tmp / "a.zip").string();
    struct Case {
        const char* name;
        const char* md5;
        std::string error;
    };
    // An empty MD5 means there is nothing to compare, and the letter case of the digest does not
    // matter. On a mismatch the error gives the digest of the received archive first and the
    // source's second.
    const Case cases[] = {
        {"none given", "", ""},
        {"the same, upper case", "573006B081B1FF7F674FC3B3FC750629", ""},
        {"another", "00000000000000000000000000000000",
         release.downloadUrl + ": the archive's MD5 is 573006b081b1ff7f674fc3b3fc750629, the "
                               "source says 00000000000000000000000000000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        release.md5 = c.md5;
        const auto downloaded = downloadRelease(release, fetcher, file, 1 << 20);
        EXPECT_EQ(downloaded ? "" : downloaded.error().text(), c.error);
        // The archive is on disk after a mismatch as well, so a caller must go by the returned
        // error and not by the file being there.
        EXPECT_EQ(test::readFile(file), "PK archive");
    }
}

}  // namespace
}  // namespace veltro::catalogue::sources
