/*
 * Builds small archives with libzip and checks the set of top-level names that archiveTopNames
 * reports for them. Entry names are cleaned as text before their first element is taken, so
 * different spellings of one folder give one name, and entries that lead out of the destination
 * give none. The last test covers a file that is no archive.
 */
#include "util/archive_top_names.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace veltro {
namespace {

namespace fs = std::filesystem;

// A real archive built with libzip: names ending in "/" are folder entries.
void makeArchive(const fs::path& path, const std::vector<std::string>& names) {
    int error = 0;
    // ZIP_TRUNCATE discards what is already at the path, which matters because the table test
    // writes every case to the same a.zip.
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) throw std::runtime_error("zip_open failed");
    for (const std::string& name : names) {
        // A source that was added belongs to the archive, so it is not freed here. The final 0
        // tells libzip not to free the buffer; it is a literal and stays valid until zip_close
        // reads it.
        const zip_int64_t index =
            name.ends_with('/')
                ? zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_RAW)
                : zip_file_add(archive, name.c_str(), zip_source_buffer(archive, "x", 1, 0),
                               ZIP_FL_ENC_RAW);
        if (index < 0) throw std::runtime_error(zip_strerror(archive));
    }
    // The archive is written to disk only at this point. After a failed close the handle is still
    // open, so its error text can be read.
    if (zip_close(archive) != 0) throw std::runtime_error(zip_strerror(archive));
}

TEST(ArchiveTopNames, TakesTheFirstElementOfEachCleanedEntry) {
    struct Case {
        const char* name;
        std::vector<std::string> entries;
        std::set<std::string> top;
    };
    // "A/../B/x.lua" cleans to "B/x.lua" and gives B. "Foo/../../y" cleans to "../y" and "A/.." to
    // ".", and neither gives a name. A leading slash is dropped, so "/abs/x" gives abs.
    const Case cases[] = {
        {"an add-on folder", {"Foo/", "Foo/Foo.toc", "Foo/Libs/a.lua"}, {"Foo"}},
        {"a file at the top", {"Foo/Foo.toc", "readme.txt"}, {"Foo", "readme.txt"}},
        {"two add-ons", {"Foo_Options/x.lua", "Foo/Foo.toc"}, {"Foo", "Foo_Options"}},
        {"dot dot inside", {"A/../B/x.lua"}, {"B"}},
        {"dot and repeated slashes", {"./C//y.lua"}, {"C"}},
        {"absolute name", {"/abs/x"}, {"abs"}},
        {"leading out is left out", {"../x.lua", "Foo/../../y"}, {}},
        {"the destination itself is left out", {"./", "A/.."}, {}},
        {"backslash is part of a name", {"Foo\\Bar.lua"}, {"Foo\\Bar.lua"}},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path archive = dir / "a.zip";
        makeArchive(archive, c.entries);
        const auto top = archiveTopNames(archive.string());
        ASSERT_TRUE(top.has_value()) << top.error().text();
        EXPECT_EQ(*top, c.top);
    }
}

TEST(ArchiveTopNames, AFileThatIsNotAnArchiveIsTheReadersError) {
    test::TempDir dir;
    test::writeFile(dir / "page.zip", "<html>not found</html>");
    const auto top = archiveTopNames((dir / "page.zip").string());
    ASSERT_FALSE(top.has_value());
    EXPECT_EQ(top.error().text(),
              "zip_open " + (dir / "page.zip").string() + ": Not a zip archive");
}

}  // namespace
}  // namespace veltro
