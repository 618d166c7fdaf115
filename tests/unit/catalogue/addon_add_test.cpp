// add: hostile and broken archives refused with the reason, good ones recorded from their .toc.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <cstring>
#include <fstream>

#include "catalogue/archive_add/addon_add.h"
#include "catalogue/db/migrations.h"
#include "catalogue/files/file_store.h"
#include "store_engines.h"
#include "temp_dir.h"

namespace veltro::catalogue {
namespace {

// For a link entry, data holds the path that the link points to, because a ZIP stores a symbolic
// link's target as its content.
struct ZipEntry {
    std::string name;
    std::string data;
    bool link = false;
};

// Writes a ZIP of `entries` with libzip; names ending in "/" are folders.
void writeZip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries) {
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(zip, nullptr);
    for (const auto& e : entries) {
        zip_int64_t index;
        if (e.name.ends_with('/')) {
            index = zip_dir_add(zip, e.name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            // The last argument 0 leaves ownership of the buffer with the caller. libzip reads it
            // only in zip_close, so entries must stay alive and unchanged until then.
            zip_source_t* source = zip_source_buffer(zip, e.data.data(), e.data.size(), 0);
            index = zip_file_add(zip, e.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        }
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_GE(index, 0) << e.name;
        if (e.link) {
            // For Unix entries the file mode sits in the upper 16 bits of the external attributes,
            // hence the shift. S_IFLNK in that mode is what makes the entry a symbolic link.
            zip_file_set_external_attributes(zip, static_cast<zip_uint64_t>(index), 0,
                                             ZIP_OPSYS_UNIX, (S_IFLNK | 0777u) << 16);
        }
    }
    // libzip writes the archive on closing, so errors in the output show up here.
    ASSERT_EQ(zip_close(zip), 0);
}

// Flips one byte of the first stored entry's data, so its CRC no longer matches.
void spoilFirstData(const std::filesystem::path& path, std::string_view marker) {
    std::string bytes = veltro::test::readFile(path);
    const auto at = bytes.find(marker);
    ASSERT_NE(at, std::string::npos);
    // Flipping one bit turns "p" (0x70) into "P" (0x50). The length stays the same, so the
    // archive's offsets still hold and only the checksum is wrong.
    bytes[at] ^= 0x20;
    // The temporary stream closes at the end of the statement, so the whole archive is on disk
    // before anyone reads it.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Interface 11503 makes a folder a Classic Era candidate, and the absence of a dependency line
// lets it be the main add-on.
const std::string kToc = "## Interface: 11503\n## Title: Foo\n";

// The reason is compared in full after the path, so a change in wording fails the test. Cases that
// leave out givenName let the code choose the folder itself.
struct RefusalCase {
    const char* name;
    std::vector<ZipEntry> entries;
    std::string reason;  // the part of the line after the archive's path
    std::optional<std::string> givenName = std::nullopt;
};

// Gives each test an empty temporary folder, a migrated store and a file store inside that folder.
// m_dir is declared first and so destroyed last, after the two stores that work with it.
class AddOnEngine : public ::testing::TestWithParam<test::EngineFactory> {
  protected:
    void SetUp() override {
        if (!GetParam().unavailable.empty()) GTEST_SKIP() << GetParam().unavailable;
        auto connection = GetParam().open();
        ASSERT_TRUE(connection);
        ASSERT_TRUE(db::migrate(*connection).has_value());
        m_store = std::make_unique<Store>(std::move(connection));
        auto files = FileStore::open("file:" + (m_dir / "files").string());
        ASSERT_TRUE(files.has_value());
        m_files = std::make_unique<FileStore>(std::move(*files));
    }

    // Passes the test's own clock, read when the function asks for it, so recorded times can be
    // compared with m_now exactly.
    std::expected<AddResult, Error> add(const std::filesystem::path& archive,
                                        AddOptions options = {}) {
        return addAddonArchive(*m_store, *m_files, archive.string(), options,
                               [this] { return m_now; });
    }

    veltro::test::TempDir m_dir;
    std::unique_ptr<Store> m_store;
    std::unique_ptr<FileStore> m_files;
    std::int64_t m_now = 1'700'000'000'000;
};

TEST_P(AddOnEngine, RefusesHostileAndBrokenArchivesWithTheReason) {
    // A folder's .toc must carry the folder's name, so Bar/Other.toc does not count for Bar. Both
    // "Dependencies" and "RequiredDeps" make a folder dependent. Candidate folders are listed in
    // sorted order: Foo is packed first, yet the message says "Bar, Foo".
    const RefusalCase cases[] = {
        {"absolute entry",
         {{"Foo/Foo.toc", kToc}, {"/etc/passwd", "x"}},
         "absolute entry /etc/passwd"},
        {"dot-dot entry",
         {{"Foo/Foo.toc", kToc}, {"Foo/../../x", "x"}},
         "entry leaving its folder: Foo/../../x"},
        {"link entry",
         {{"Foo/Foo.toc", kToc}, {"Foo/link", "/etc/passwd", true}},
         "link entry Foo/link"},
        {"file at the top",
         {{"Foo/Foo.toc", kToc}, {"readme.txt", "hi"}},
         "a file at the top level: readme.txt"},
        {"folder without its own toc",
         {{"Foo/Foo.toc", kToc}, {"Bar/Other.toc", kToc}},
         "the folder Bar has no .toc of its own"},
        {"retail-only toc",
         {{"Foo/Foo_Mainline.toc", kToc}},
         "no top folder has a Classic Era .toc without dependencies (Foo); give --name"},
        {"two candidates",
         {{"Foo/Foo.toc", kToc}, {"Bar/Bar.toc", kToc}},
         "several top folders could be the add-on (Bar, Foo); give --name"},
        {"only dependent folders",
         {{"Foo/Foo.toc", kToc + "## Dependencies: Bar\n"},
          {"Bar/Bar.toc", kToc + "## RequiredDeps: Foo\n"}},
         "no top folder has a Classic Era .toc without dependencies (Bar, Foo); give --name"},
        {"a name that is no top folder", {{"Foo/Foo.toc", kToc}}, "no top folder Baz", "Baz"},
        {"a folder and nothing in it", {{"Foo/", ""}}, "the folder Foo has no .toc of its own"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The numbered file name keeps the cases apart, and the expected message starts with this
        // path.
        const auto path = m_dir / ("case" + std::to_string(++n) + ".zip");
        writeZip(path, c.entries);
        AddOptions options;
        options.name = c.givenName;
        auto added = add(path, options);
        ASSERT_FALSE(added.has_value());
        EXPECT_EQ(added.error().text(), path.string() + ": " + c.reason);
    }
    // A refusal must leave no add-on behind, checked once after all the cases have run against the
    // same store.
    auto listed = m_store->addons();
    ASSERT_TRUE(listed.has_value());
    EXPECT_TRUE(listed->empty());
}

TEST_P(AddOnEngine, RefusesBadChecksumsOversizeAndNonZip) {
    const auto crc = m_dir / "crc.zip";
    writeZip(crc, {{"Foo/Foo.toc", kToc}, {"Foo/core.lua", "print('a stored body to spoil')"}});
    // libzip stores short entries uncompressed when that is smaller; spoil the raw bytes.
    spoilFirstData(crc, "print('a stored");
    auto bad = add(crc);
    ASSERT_FALSE(bad.has_value());
    // Only the entry's name is pinned; the wording after the colon is left open.
    EXPECT_NE(bad.error().text().find("entry Foo/core.lua: "), std::string::npos)
        << bad.error().text();

    const auto big = m_dir / "big.zip";
    // 4096 equal bytes deflate to far less than 1000, so the refusal shows that the limit applies
    // to the declared, unpacked sizes and not to the size of the archive.
    writeZip(big, {{"Foo/Foo.toc", kToc}, {"Foo/data.bin", std::string(4096, 'x')}});
    AddOptions small;
    small.limitBytes = 1000;
    auto large = add(big, small);
    ASSERT_FALSE(large.has_value());
    EXPECT_EQ(large.error().text(), big.string() + ": the entries declare more than 1000 bytes");

    const auto text = m_dir / "text.zip";
    veltro::test::writeFile(text, "not a zip at all");
    auto notZip = add(text);
    ASSERT_FALSE(notZip.has_value());
    EXPECT_TRUE(notZip.error().text().starts_with(text.string() + ": not a ZIP archive"));
}

TEST_P(AddOnEngine, RecordsTheAddonFromItsClassicEraToc) {
    const auto path = m_dir / "release.zip";
    // Foo_Vanilla.toc wins over Foo.toc, whose interface 110002 is not Classic Era. From "11503,
    // 20504" the first number is kept. The zhCN title and notes beat the plain ones, and the |c
    // and |r colour codes are removed, leaving "福 条". Foo_Options depends on Foo and so does not
    // compete with it.
    writeZip(path, {{"Foo/", ""},
                    {"Foo/Foo.toc", "\xEF\xBB\xBF## Interface: 110002\n## Title: Retail Foo\n"},
                    {"Foo/Foo_Vanilla.toc",
                     "## Interface: 11503, 20504\n## Title: |cff00ff00Foo|r Bars\n"
                     "## Title-zhCN: |cffff0000福|r 条\n## Notes: Bars\n## Notes-zhCN: 动作条\n"
                     "## Author: Ann\n"},
                    {"Foo/core.lua", "x"},
                    {"Foo_Options/Foo_Options.toc", "## Dependencies: Foo\n"}});
    auto first = add(path);
    ASSERT_TRUE(first.has_value()) << first.error().text();
    EXPECT_EQ(first->name, "Foo");
    EXPECT_EQ(first->version, 1);
    auto addon = m_store->addonByName("Foo");
    ASSERT_TRUE(addon && *addon);
    EXPECT_EQ((*addon)->interfaceVersion, 11503);
    EXPECT_EQ((*addon)->title, "福 条");
    EXPECT_EQ((*addon)->brief, "动作条");
    EXPECT_EQ((*addon)->author, "Ann");
    EXPECT_EQ((*addon)->createTime, m_now);
    EXPECT_TRUE(m_files->has((*addon)->archiveSha256));

    // Adding the same archive again is recognised as unchanged and uses up no version number.
    auto again = add(path);
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(again->unchanged);
    EXPECT_EQ(again->version, 1);

    const auto next = m_dir / "next.zip";
    writeZip(next, {{"Foo/Foo.toc", kToc}, {"Foo/core.lua", "y"}});
    AddOptions options;
    // Brief and categories come from the options here, since this .toc has no notes of its own.
    options.brief = "given";
    options.categories = {3};
    // Moving the clock sets the two versions' times apart, so the last check shows that createTime
    // follows the newest archive and not the first.
    m_now += 1000;
    auto second = add(next, options);
    ASSERT_TRUE(second.has_value()) << second.error().text();
    EXPECT_EQ(second->version, 2);
    // Fetched again because the earlier result still holds the record as it was at version 1.
    addon = m_store->addonByName("Foo");
    ASSERT_TRUE(addon && *addon);
    EXPECT_EQ((*addon)->brief, "given");
    EXPECT_EQ((*addon)->categories, std::vector<std::int64_t>{3});
    EXPECT_EQ((*addon)->createTime, m_now);
}

TEST_P(AddOnEngine, TheNameFlagSettlesSeveralCandidates) {
    const auto path = m_dir / "two.zip";
    // The same two folders are refused as ambiguous when no name is given.
    writeZip(path, {{"Foo/Foo.toc", kToc}, {"Bar/Bar.toc", kToc}});
    AddOptions options;
    options.name = "Bar";
    auto added = add(path, options);
    ASSERT_TRUE(added.has_value()) << added.error().text();
    EXPECT_EQ(added->name, "Bar");
}

// Every test above runs once for each engine that storeEngines() returns, with the engine's name
// as the suffix.
INSTANTIATE_TEST_SUITE_P(Engines, AddOnEngine, ::testing::ValuesIn(test::storeEngines()),
                         [](const auto& param) { return param.param.name; });

}  // namespace
}  // namespace veltro::catalogue
