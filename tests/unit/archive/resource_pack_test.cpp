/*
 * Follows resources from the manifest's text to a readable archive. parseManifest turns lines into
 * item names and refuses those that isSafeItemName rejects, storageFor picks compression from a
 * name, and packFolder joins the listed files into archive bytes. The packing tests write files to
 * a temporary folder and open the result with ArchiveReader, so writer and reader are checked
 * against each other.
 */
#include "archive/resource_pack.h"

#include <gtest/gtest.h>

#include "archive/archive_reader.h"
#include "temp_dir.h"

namespace veltro::archive {
namespace {

TEST(Manifest, ListsNamesInOrderSkippingBlankAndCommentLines) {
    // The text mixes a CRLF ending, a blank line, a comment without a space and a last line
    // without a newline. The carriage return must not end up in the name.
    const auto names = parseManifest("# style\ncss/main.css\r\n\nimages/a.png\n#x\nicons/logo.ico");
    ASSERT_TRUE(names.has_value()) << names.error().text();
    EXPECT_EQ(*names, (std::vector<std::string>{"css/main.css", "images/a.png", "icons/logo.ico"}));
}

TEST(Manifest, RefusesNamesThatLeaveTheResourceFolder) {
    struct Case {
        const char* name;
        const char* line;
        bool safe;
    };
    // The rule looks at whole path elements: "a..b.png" passes because its dots are only part of
    // an element, while an element that is empty, "." or ".." is refused.
    const Case cases[] = {
        {"plain", "css/main.css", true},
        {"dots inside a name", "images/a..b.png", true},
        {"leading slash", "/etc/passwd", false},
        {"parent element", "css/../../secret", false},
        {"only a parent", "..", false},
        {"current element", "./css/main.css", false},
        {"empty element", "css//main.css", false},
        {"trailing slash", "css/", false},
        {"backslash", "css\\main.css", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isSafeItemName(c.line), c.safe);
        // A bad line makes the whole parse fail; it is not skipped like a comment.
        EXPECT_EQ(parseManifest(std::string(c.line) + "\n").has_value(), c.safe);
    }
}

TEST(StorageRule, CompressesTextAndIconsButNotPictures) {
    struct Case {
        const char* name;
        Storage storage;
    };
    // The last ending decides: "images/x.css.png" stays unchanged although ".css" occurs inside
    // it.
    const Case cases[] = {
        {"css/main.css", Storage::Compressed},      {"tiscript/util.tis", Storage::Compressed},
        {"icons/logo.ico", Storage::Compressed},    {"images/00010.jpg", Storage::Unchanged},
        {"images/ic_logo.png", Storage::Unchanged}, {"images/x.css.png", Storage::Unchanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(storageFor(c.name), c.storage);
    }
}

TEST(PackFolder, PacksTheListedFilesInManifestOrder) {
    test::TempDir dir;
    test::writeFile(dir / "css/main.css", "body { color: #faba6e; } body { color: #faba6e; }");
    test::writeFile(dir / "images/a.png", "\x89PNG not really");
    test::writeFile(dir / "images/unlisted.png", "left out");
    // The list is deliberately not alphabetical, so item 1 being the picture shows that numbers
    // follow the list and not a sorted order.
    const std::vector<std::string> names = {"images/a.png", "css/main.css"};
    const auto bytes = packFolder(dir.path(), names);
    ASSERT_TRUE(bytes.has_value()) << bytes.error().text();
    const auto reader = ArchiveReader::open(*bytes);
    ASSERT_TRUE(reader.has_value());
    EXPECT_EQ(reader->itemCount(), 2u);
    EXPECT_EQ(reader->find(std::string_view("images/a.png")), std::optional<std::uint16_t>(1));
    // An expandedSize of 0 marks an item stored unchanged; a compressed item has a nonzero one.
    EXPECT_EQ(reader->entry(1)->expandedSize, 0u);
    EXPECT_NE(reader->entry(2)->expandedSize, 0u);
    const auto css = reader->read("css/main.css");
    ASSERT_TRUE(css.has_value());
    EXPECT_EQ(std::string(css->begin(), css->end()), test::readFile(dir / "css/main.css"));
    EXPECT_EQ(reader->find(std::string_view("images/unlisted.png")), std::nullopt);
}

TEST(PackFolder, FailsForAMissingFileOrARepeatedName) {
    test::TempDir dir;
    test::writeFile(dir / "a.css", "a");
    // One missing file fails the whole pack, even though a.css could be read.
    const std::vector<std::string> missing = {"a.css", "b.css"};
    EXPECT_FALSE(packFolder(dir.path(), missing).has_value());
    const std::vector<std::string> repeated = {"a.css", "a.css"};
    EXPECT_FALSE(packFolder(dir.path(), repeated).has_value());
    const std::vector<std::string> outside = {"../a.css"};
    EXPECT_FALSE(packFolder(dir.path() / "sub", outside).has_value());
}

}  // namespace
}  // namespace veltro::archive
