/*
 * Writes .toc files into a temporary folder, has GetTocInfo read them and compares the resulting
 * TocInfo or error. Most tests go through the fixture: write() lays the file out as
 * folder/folder.toc and read() parses it without stamping. The others call GetTocInfo themselves,
 * because they need the path, the stamp mode or the error. Between them they pin down how lines
 * become fields, where reading stops, when the file is changed and which files are refused.
 */
#include "util/toc_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "temp_dir.h"

namespace veltro {
namespace {

using test::TempDir;

class TocReader : public ::testing::Test {
  protected:
    std::string write(std::string_view content, std::string_view folder = "Foo") {
        // Folder and file share one name, as the reader takes Dir from the path and falls back on
        // it for Name. A second write to the same folder replaces the file, which lets the tables
        // below reuse one path.
        const auto path = dir / std::string(folder) / (std::string(folder) + ".toc");
        test::writeFile(path, content);
        return path.string();
    }
    TocInfo read(std::string_view content) {
        auto info = GetTocInfo(write(content), Stamp::No, 0);
        // A failed read is recorded but does not end the test; the caller goes on with an empty
        // TocInfo, and its own checks then show which fields are missing.
        EXPECT_TRUE(info.has_value());
        return info.value_or(TocInfo{});
    }
    TempDir dir;
};

TEST_F(TocReader, KeyForms) {
    struct Case {
        const char* name;
        const char* line;
        const char* title;  // as converted
    };
    // A run of # is dropped at the end only when it is the very last thing on the line. In "##
    // Title: Foo# " the blank comes last, so the # stays, the blank is trimmed and lower-casing
    // gives "foo#". The dash row leaves Title empty because its value goes to Title_zhCN.
    const Case cases[] = {
        {"no blank after ##", "##Title:Foo", "foo"},
        {"third # and trailing run", "### Title: Foo ###", "foo"},
        {"value ending in # loses it", "## Title: Foo#", "foo"},
        {"hash then blank at the end stays", "## Title: Foo# ", "foo#"},
        {"lower-case key matches nothing", "## title: Foo", ""},
        {"blank before colon matches nothing", "## Title : Foo", ""},
        {"value keeps its colons", "## Title: a:b", "a:b"},
        {"title with a colon", "## Title: Details!: Tiny Threat", "details!: tiny threat"},
        {"colon right after the key", "## Title:: x :", ": x :"},
        {"colon first sets nothing", "## : Title: Foo", ""},
        {"no colon sets nothing", "## Title Foo", ""},
        {"single # is a comment", "# Title: Foo", ""},
        {"dash read as underscore", "## Title-zhCN: Foo", ""},
        {"crlf line end", "## Title: Foo\r", "foo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read(std::string(c.line) + "\n").Title, c.title);
    }
}

TEST_F(TocReader, TypedFields) {
    // Values are trimmed as a whole and lists are then split at each comma, so " A, B" becomes "A"
    // and " B", and "x,,y" keeps its empty middle item. An empty value gives an empty list, not a
    // list of one empty string. A repeated key replaces the earlier value, which is why only
    // LibStub is left.
    const TocInfo info = read(
        "## Interface: 11302\n"
        "## LoadOnDemand: +1\n"
        "## SavedVariables: A, B\n"
        "## OptionalDeps: x,,y\n"
        "## Dependencies:\n"
        "## RequiredDeps: Ace3\n"
        "## RequiredDeps: LibStub\n"
        "## Ferrule-Version: 7\n"
        "## Notes-zhCN:  说明 \n"
        "## Author: Me\n"
        "## Version: 1.2.3\n");
    EXPECT_EQ(info.Interface, 11302);
    EXPECT_EQ(info.LoadOnDemand, 1);
    EXPECT_EQ(info.SavedVariables, (std::vector<std::string>{"A", " B"}));
    EXPECT_EQ(info.OptionalDeps, (std::vector<std::string>{"x", "", "y"}));
    EXPECT_TRUE(info.Dependencies.empty());
    EXPECT_EQ(info.RequiredDeps, std::vector<std::string>{"LibStub"});
    EXPECT_EQ(info.Ferrule_Version, 7);
    EXPECT_EQ(info.Notes_zhCN, "说明");
    EXPECT_EQ(info.Author, "Me");
    EXPECT_EQ(info.Version, "1.2.3");
}

TEST_F(TocReader, IntegersThatDoNotReadAreSkipped) {
    struct Case {
        const char* value;
        std::int64_t expected;
    };
    // The first Interface line sets 5 and the tested value follows on a second one. A result of 5
    // therefore means the second line was skipped and did not reset the field to 0. The values
    // around 9223372036854775807 are the limits of a signed 64-bit integer; one above the maximum
    // is skipped, not clamped.
    const Case cases[] = {
        {"11302", 11302},
        {"1.13.2", 5},
        {"", 5},
        {"12a", 5},
        {"-42", -42},
        {"+-1", 5},
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", 5},
        {"-9223372036854775808", INT64_MIN},
        {"0x10", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(read(std::string("## Interface: 5\n## Interface: ") + c.value).Interface,
                  c.expected);
    }
}

TEST_F(TocReader, NameDirAndTitles) {
    // A Name line overrides the name taken from the path, but a Dir line does not: Dir stays the
    // folder that holds the file.
    const std::string path = write(
        "## Name: Other\n## Dir: /elsewhere\n## Title: |cffff0000Red|r\n"
        "## Title-zhCN: 红色\n",
        "Folder");
    const auto info = GetTocInfo(path, Stamp::No, 0);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->Name, "Other");
    EXPECT_EQ(info->Dir, (dir / "Folder").string());
    EXPECT_EQ(info->Title_zhCN, "红色");
    EXPECT_EQ(info->Title, "|cffff0000Red|r");  // only the title shown first is converted

    // None of these lines sets a field, so the whole result must equal an empty TocInfo with just
    // Dir and Name filled in from the path.
    const TocInfo bare = read("Foo.lua\n# comment\n\n");
    TocInfo expected;
    expected.Dir = (dir / "Foo").string();
    expected.Name = "Foo";
    EXPECT_EQ(bare, expected);
}

TEST_F(TocReader, RecordsWhichTitleWasConverted) {
    struct Case {
        const char* name;
        const char* content;
        const char* title;
        const char* titleZhCN;
        ConvertedTitle converted;
    };
    // The mark records which field went through the conversion, even if nothing was left of it:
    // "()" becomes an empty title and still counts as converted. Title_zhCN takes precedence when
    // both are given, and Title then keeps its capitals and entities.
    const Case cases[] = {
        {"no title", "## Author: A\n", "", "", ConvertedTitle::None},
        {"Title only", "## Title: A&amp;B\n", "a&amp;b", "", ConvertedTitle::Title},
        {"Title converted to nothing", "## Title: ()\n", "", "", ConvertedTitle::Title},
        {"Title_zhCN first", "## Title: A&amp;B\n## Title-zhCN: 中文\n", "A&amp;B", "中文",
         ConvertedTitle::Title_zhCN},
        // The list then shows Title, which is still text as read.
        {"Title_zhCN converted to nothing", "## Title: a&amp;b\n## Title-zhCN: ()\n", "a&amp;b", "",
         ConvertedTitle::Title_zhCN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TocInfo info = read(c.content);
        EXPECT_EQ(info.Title, c.title);
        EXPECT_EQ(info.Title_zhCN, c.titleZhCN);
        EXPECT_EQ(info.Converted, c.converted);
    }
}

TEST_F(TocReader, ValuesWithColons) {
    // A line is split at its first colon only, so "Author: a:b:c" gives "a:b:c". In the title, the
    // first two of the eight hex digits after |c are dropped and the other six become the colour
    // of the span.
    const TocInfo info = read(
        "## Title: |cff00ff00Questie|r: Quest Helper\n"
        "## Notes: Shows quests: givers, objectives\n"
        "## URL: https://github.com/Questie/Questie\n"
        "## Author: a:b:c\n"
        "## Version: 10:30\n"
        "## X-Website: https://example.test\n"
        "## Interface: 11507:1\n"
        "## SavedVariables: A:1, B:2\n");
    EXPECT_EQ(info.Title, "<span style=\"color:#00ff00;\">questie</span>: quest helper");
    EXPECT_EQ(info.Notes, "Shows quests: givers, objectives");
    EXPECT_EQ(info.URL, "https://github.com/Questie/Questie");
    EXPECT_EQ(info.Author, "a:b:c");
    EXPECT_EQ(info.Version, "10:30");
    EXPECT_EQ(info.Interface, 0);  // "11507:1" is no decimal integer
    EXPECT_EQ(info.SavedVariables, (std::vector<std::string>{"A:1", " B:2"}));
}

TEST_F(TocReader, ByteOrderMarkBelongsToTheFile) {
    struct Case {
        const char* name;
        const char* content;
        const char* title;
        const char* author;
    };
    // Exactly one mark is removed, and only at the start of the file. Anywhere else its bytes are
    // text, so the line no longer begins with ## and is ignored, while the lines after it are
    // still read. A mark alone on its line leaves an empty line behind.
    const Case cases[] = {
        {"mark before the first line", "\xEF\xBB\xBF## Title: Foo\n## Author: A\n", "foo", "A"},
        {"mark with CR LF lines", "\xEF\xBB\xBF## Title: Foo\r\n## Author: A\r\n", "foo", "A"},
        {"mark alone on its line", "\xEF\xBB\xBF\n## Title: Foo\n", "foo", ""},
        {"mark without a line end", "\xEF\xBB\xBF## Title: Foo", "foo", ""},
        {"two marks: the second is text", "\xEF\xBB\xBF\xEF\xBB\xBF## Title: Foo\n## Author: A\n",
         "", "A"},
        {"mark on a later line is text", "## Author: A\n\xEF\xBB\xBF## Title: Foo\n", "", "A"},
        {"half a mark is text", "\xEF\xBB## Title: Foo\n", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TocInfo info = read(c.content);
        EXPECT_EQ(info.Title, c.title);
        EXPECT_EQ(info.Author, c.author);
    }
}

TEST_F(TocReader, OverLongLineEndsTheReading) {
    // The prefix has 10 characters, so 10 + 65525 + 1 for the line feed makes 65536, the longest
    // line accepted.
    const std::string longLine = "## Notes: " + std::string(65536 - 11, 'x') + "\n";  // 65536
    EXPECT_EQ(read("## Author: A\n" + longLine + "## Version: 1\n").Version, "1");
    // One byte more, 65537 with its line feed, ends the reading. This is no error: the fields set
    // before it are returned and the ones after it are lost.
    const TocInfo stopped = read("## Author: A\n" + std::string(65536, 'x') + "\n## Version: 1\n");
    EXPECT_EQ(stopped.Author, "A");
    EXPECT_EQ(stopped.Version, "");
}

TEST_F(TocReader, LineLimitAtEveryPlace) {
    const std::string max(65535, 'x');  // with its line feed, as long as a line may be
    // About 529,000 bytes in lines of 14 to 18 bytes, roughly eight times the line limit. The
    // varying lengths place line ends at many different offsets.
    const std::string shortLines = [] {
        std::string s;
        for (int i = 0; i < 30000; ++i) s += "## Author: A" + std::to_string(i) + "\n";
        return s;
    }();
    struct Case {
        const char* name;
        std::string content;
        const char* version;
        std::size_t notesSize;
    };
    // The line end counts towards the limit of 65536. With CR LF only 65534 characters fit, hence
    // substr(1). A last line without an end may itself hold 65536 bytes: 10 for "## Notes: " and
    // 65526 for the value. With one more it is dropped whole, not cut short, and Version from the
    // line before survives.
    const Case cases[] = {
        {"longest lines, one after another", max + "\n" + max + "\n" + max + "\n## Version: 1\n",
         "1", 0},
        {"longest line ended by CR LF", max.substr(1) + "\r\n## Version: 1\r\n", "1", 0},
        {"one byte over with CR LF", max + "\r\n## Version: 1\n", "", 0},
        {"one byte over, then lines that would set fields", max + "x\n## Version: 1\n", "", 0},
        {"last line at the limit without its end",
         "## Version: 1\n## Notes: " + std::string(65536 - 10, 'n'), "1", 65536 - 10},
        {"last line one over without its end",
         "## Version: 1\n## Notes: " + std::string(65537 - 10, 'n'), "1", 0},
        {"many short lines", shortLines + "## Version: 2\n", "2", 0},
        {"many short lines, no end on the last", shortLines + "## Version: 2", "2", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TocInfo info = read(c.content);
        EXPECT_EQ(info.Version, c.version);
        EXPECT_EQ(info.Notes.size(), c.notesSize);
    }
    EXPECT_EQ(read(shortLines).Author, "A29999");  // no line is lost where the reads meet
}

// The bytes this process's read calls have returned so far (Linux).
std::optional<long long> bytesReadSoFar() {
    // The file holds pairs of a name and a number. The result is empty where it does not exist or
    // has no such row, and the caller then skips its test.
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") return value;
    }
    return std::nullopt;
}

// A 2 GiB file whose second line never ends must not be read whole: the reading stops at
// the line limit with the fields of the first line.
TEST_F(TocReader, StopsReadingAHugeFileAtItsOverLongLine) {
    const std::string path = write("## Author: A\n");
    // Zero bytes contain no line feed, so everything after the first line is one line of almost 2
    // GiB.
    std::filesystem::resize_file(path, 2ull << 30);  // sparse: the rest reads as zero bytes
    const auto before = bytesReadSoFar();
    if (!before) GTEST_SKIP() << "no /proc/self/io";

    const auto info = GetTocInfo(path, Stamp::No, 0);
    const auto after = bytesReadSoFar();
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->Author, "A");
    ASSERT_TRUE(after.has_value());
    // The counter covers the whole process, so the bound of 1 MiB leaves room for other reads. It
    // is still far below the 2 GiB that a full read would add.
    EXPECT_LT(*after - *before, 1 << 20);
}

TEST_F(TocReader, StampAppendsLineAndLastStampWins) {
    // The file deliberately lacks a final line feed. The stamp is written as a line feed, the line
    // and another line feed, so that it never joins the text before it. The first stamp thus
    // follows directly, and the second, added to a file that now ends properly, leaves a blank
    // line.
    const std::string path = write("## Title: Foo\n## Ferrule-Version: 3");
    const auto first = GetTocInfo(path, Stamp::Yes, 12);
    ASSERT_TRUE(first.has_value());
    // The returned info already carries the new stamp instead of the 3 the file had before.
    EXPECT_EQ(first->Ferrule_Version, 12);
    EXPECT_EQ(first->Title, "foo");
    ASSERT_TRUE(GetTocInfo(path, Stamp::Yes, 13).has_value());
    EXPECT_EQ(test::readFile(path),
              "## Title: Foo\n## Ferrule-Version: 3\n## Ferrule-Version: 12\n"
              "\n## Ferrule-Version: 13\n");
    const std::string stamped = test::readFile(path);
    // The version argument, here 99, is ignored without the stamp flag; the last line in the file
    // decides.
    EXPECT_EQ(GetTocInfo(path, Stamp::No, 99)->Ferrule_Version, 13);
    EXPECT_EQ(test::readFile(path), stamped);  // without the flag the file is left as it is
}

TEST_F(TocReader, OpenErrors) {
    const auto missing = GetTocInfo((dir / "Nope/Nope.toc").string(), Stamp::No, 0);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().text(),
              "open " + (dir / "Nope/Nope.toc").string() + ": No such file or directory");

    // Root passes the permission check, so the rest would fail for that user. The missing-file
    // case above has run by then.
    if (::geteuid() == 0) GTEST_SKIP() << "root may write read-only files";
    const std::string readOnly = write("## Title: Foo\n");
    ::chmod(readOnly.c_str(), 0444);
    // A file that cannot be written is refused even when no stamp is asked for.
    EXPECT_FALSE(GetTocInfo(readOnly, Stamp::No, 0).has_value());
}

// Opening a FIFO or a device and reading it could block for ever or never end; in both
// modes the reader refuses anything but a regular file, also behind a symbolic link.
TEST_F(TocReader, RefusesFilesThatAreNotRegular) {
    // Each path follows the usual folder/folder.toc layout, so the kind of file is the one thing
    // that can cause the refusal.
    std::filesystem::create_directories(dir / "Fifo");
    const std::string fifo = (dir / "Fifo/Fifo.toc").string();
    // Nothing ever opens the other end, so a plain blocking open for reading would hang the test
    // here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    std::filesystem::create_directories(dir / "FifoLink");
    const std::string fifoLink = (dir / "FifoLink/FifoLink.toc").string();
    std::filesystem::create_symlink(fifo, fifoLink);
    std::filesystem::create_directories(dir / "Device");
    const std::string device = (dir / "Device/Device.toc").string();
    std::filesystem::create_symlink("/dev/null", device);

    struct Case {
        const char* name;
        std::string path;
        Stamp stamp;
    };
    const Case cases[] = {
        {"FIFO", fifo, Stamp::No},
        {"FIFO, stamp mode", fifo, Stamp::Yes},
        {"link to a FIFO", fifoLink, Stamp::No},
        {"link to a device", device, Stamp::No},
        {"link to a device, stamp mode", device, Stamp::Yes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto info = GetTocInfo(c.path, c.stamp, 5);
        ASSERT_FALSE(info.has_value());
        // The error names the path that was passed in, not the target of the link.
        EXPECT_EQ(info.error(), Error::notRegularFile(c.path));
        EXPECT_EQ(info.error().text(), "open " + c.path + ": not a regular file");
    }
}

TEST_F(TocReader, ReadsAndStampsThroughALinkToARegularFile) {
    // Link and target have different names, which shows where each result comes from: Name follows
    // the link's path, while the title and the appended stamp belong to the target.
    const std::string target = write("## Title: Linked\n", "Target");
    std::filesystem::create_directories(dir / "Link");
    const std::string link = (dir / "Link/Link.toc").string();
    std::filesystem::create_symlink(target, link);

    const auto info = GetTocInfo(link, Stamp::Yes, 4);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->Title, "linked");
    EXPECT_EQ(info->Name, "Link");
    EXPECT_EQ(info->Ferrule_Version, 4);
    EXPECT_EQ(test::readFile(target), "## Title: Linked\n\n## Ferrule-Version: 4\n");
}

}  // namespace
}  // namespace veltro
