/*
 * Builds real archives with libzip, damages some of them byte by byte and checks what Unzip leaves
 * on disk and which error it returns. makeArchive writes the entries; corruptCrc and declareSize
 * then change the records of one entry, found by its position in the central directory. listing()
 * takes a picture of a folder before and after a call where nothing may change. Extraction goes
 * entry by entry and is not rolled back, so many tests check that earlier files stay and later
 * ones never appear. Expected modes depend on the umask, which the fixture sets for each test.
 */
#include "util/unzip.h"
#include "base/stop_request.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace veltro {
namespace {

namespace fs = std::filesystem;
using test::modeOf;
using test::readFile;
using test::TempDir;
using test::writeFile;

// FolderByAttributes is a folder only by its Unix mode, without a slash at the end of its name;
// Symlink stores its target as content.
enum class Kind { File, Folder, FolderByAttributes, Symlink, Encrypted };

// The defaults make an entry of just a name and content a deflated plain file.
struct Entry {
    std::string name;
    std::string content;
    Kind kind = Kind::File;
    zip_int32_t method = ZIP_CM_DEFLATE;
};

// Builds a real archive with libzip, entries in the given order.
void makeArchive(const fs::path& path, const std::vector<Entry>& entries) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) throw std::runtime_error("zip_open failed");
    for (const Entry& e : entries) {
        zip_int64_t index = -1;
        if (e.kind == Kind::Folder) {
            index = zip_dir_add(archive, e.name.c_str(), ZIP_FL_ENC_RAW);
        } else {
            // The last argument, 0, leaves the buffer with the caller. libzip reads it only in
            // zip_close, so the entries must live until then; they do, as the caller holds them
            // for the whole call.
            zip_source_t* source =
                zip_source_buffer(archive, e.content.data(), e.content.size(), 0);
            // Raw names reach the archive exactly as given, which the tests with dots, slashes and
            // backslashes need.
            index = zip_file_add(archive, e.name.c_str(), source, ZIP_FL_ENC_RAW);
            if (index >= 0)
                zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), e.method, 0);
        }
        if (index < 0) throw std::runtime_error(zip_strerror(archive));
        const auto i = static_cast<zip_uint64_t>(index);
        // For Unix entries the upper 16 bits of the external attributes hold the file mode, hence
        // the shift. The type bits in it mark a folder or a link.
        if (e.kind == Kind::FolderByAttributes) {
            zip_file_set_external_attributes(archive, i, 0, ZIP_OPSYS_UNIX,
                                             (S_IFDIR | 0755u) << 16);
        } else if (e.kind == Kind::Encrypted) {
            zip_file_set_encryption(archive, i, ZIP_EM_AES_256, "secret");
        } else if (e.kind == Kind::Symlink) {
            zip_file_set_external_attributes(archive, i, 0, ZIP_OPSYS_UNIX,
                                             (S_IFLNK | 0777u) << 16);
        }
    }
    // The archive is written here, so errors in the entries' data may show up only now.
    if (zip_close(archive) != 0) throw std::runtime_error(zip_strerror(archive));
}

std::uint32_t read32(const std::string& bytes, std::size_t at) {
    // The ZIP format stores numbers with the low byte first. The cast to unsigned char comes first
    // because a negative char would spread its sign over the upper bits: 0xFF would become
    // 0xFFFFFFFF.
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
}

// Flips a bit of the CRC-32 recorded for entry `n`, in its central directory record and in
// its local header, so that the content no longer matches.
void corruptCrc(const fs::path& path, std::size_t n) {
    std::string bytes = readFile(path);
    const std::string centralSignature("PK\x01\x02", 4);
    // The search runs over the whole file, so no entry's name or content may contain the
    // signature. Entries count from 0, and each step starts 4 bytes on to get past the signature
    // just found.
    std::size_t at = bytes.find(centralSignature);
    for (std::size_t k = 0; k < n && at != std::string::npos; ++k) {
        at = bytes.find(centralSignature, at + 4);
    }
    if (at == std::string::npos) throw std::runtime_error("no such central record");
    // Offset 42 of a central record holds the position of the entry's local header.
    const std::size_t local = read32(bytes, at + 42);
    // The CRC is at offset 16 in the central record and 14 in the local header. Both get the same
    // flip so that they still agree with each other and only the content is at odds with them.
    bytes[at + 16] = static_cast<char>(bytes[at + 16] ^ 0x01);
    bytes[local + 14] = static_cast<char>(bytes[local + 14] ^ 0x01);
    writeFile(path, bytes);
}

void write32(std::string& bytes, std::size_t at, std::uint32_t value) {
    // The counterpart of read32: byte k takes bits 8k to 8k + 7.
    for (std::size_t k = 0; k < 4; ++k)
        bytes[at + k] = static_cast<char>((value >> (8 * k)) & 0xFF);
}

// Rewrites the expanded size that entry `n` declares, in its central directory record and
// in its local header, leaving its data as it is.
void declareSize(std::string& bytes, std::size_t n, std::uint32_t size) {
    const std::string centralSignature("PK\x01\x02", 4);
    // Works on bytes in memory, so a caller can change several entries and write the file once.
    // The entry is found as in corruptCrc, with the same condition on the contents.
    std::size_t at = bytes.find(centralSignature);
    for (std::size_t k = 0; k < n && at != std::string::npos; ++k) {
        at = bytes.find(centralSignature, at + 4);
    }
    if (at == std::string::npos) throw std::runtime_error("no such central record");
    // The expanded size is at offset 24 in the central record and 22 in the local header. The
    // compressed size beside it stays true.
    write32(bytes, at + 24, size);
    write32(bytes, read32(bytes, at + 42) + 22, size);
}

// What a folder holds, without following links: each path with its kind, mode and, for
// links, the link text, for files the size and the content of small ones. Used to show
// that nothing there changed.
using Listing = std::map<std::string, std::string>;
Listing listing(const fs::path& folder, const fs::path& skip = {}) {
    Listing out;
    const auto describe = [](const fs::path& p) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0) return std::string("gone");
        // The raw mode contains the file type as well as the permissions, so a folder replaced by
        // a file shows up too.
        std::string text = std::to_string(st.st_mode);
        if (S_ISREG(st.st_mode)) {
            text += " " + std::to_string(st.st_size);
            if (st.st_size < 256) text += " " + readFile(p);
        }
        if (S_ISLNK(st.st_mode)) text += " -> " + fs::read_symlink(p).string();
        return text;
    };
    // The iterator does not yield the folder itself, so its own mode is added under ".".
    out["."] = describe(folder);
    for (auto it = fs::recursive_directory_iterator(folder);
         it != fs::recursive_directory_iterator(); ++it) {
        if (!skip.empty() && it->path() == skip) {
            // Without this the iterator would still descend into the skipped folder on its next
            // step.
            it.disable_recursion_pending();
            continue;
        }
        out[fs::relative(it->path(), folder).string()] = describe(it->path());
    }
    return out;
}

std::uint64_t freeSpace(const fs::path& path) {
    struct statvfs st {};
    if (::statvfs(path.c_str(), &st) != 0) throw std::runtime_error("statvfs failed");
    // f_bavail is the number of blocks open to ordinary users, counted in units of f_frsize. It
    // leaves out the blocks kept for root.
    return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
}

class UnzipTest : public ::testing::Test {
  protected:
    // The mask belongs to the process, so a fixed one makes the expected modes hold on any
    // machine, and TearDown puts the old one back for other tests.
    void SetUp() override { m_savedMask = ::umask(022); }
    void TearDown() override { ::umask(m_savedMask); }

    // Must stay the first member: the two paths below are built from it. The destination is not
    // created here, so Unzip has to do that unless a test does.
    TempDir m_tmp;
    fs::path m_archive = m_tmp / "addon.zip";
    fs::path m_dest = m_tmp / "AddOns";

  private:
    mode_t m_savedMask = 0;
};

TEST_F(UnzipTest, FolderEntryThenFileOpensTheFolderUp) {
    // The folder entry creates Foo, and the file after it finds the folder already there.
    makeArchive(m_archive, {{"Foo/", "", Kind::Folder}, {"Foo/Foo.toc", "## Title: Foo\n"}});
    ASSERT_TRUE(Unzip(m_archive, m_dest));
    EXPECT_EQ(readFile(m_dest / "Foo/Foo.toc"), "## Title: Foo\n");
    // Foo exists when its file is written, so it is opened up: 0777 less the mask.
    EXPECT_EQ(modeOf(m_dest / "Foo"), 0755u);
    EXPECT_EQ(modeOf(m_dest / "Foo/Foo.toc"), 0755u);
    EXPECT_EQ(modeOf(m_dest), 0755u);
}

TEST_F(UnzipTest, FileWithoutFolderEntryKeepsTheCreatedFolderMode) {
    // Without a folder entry, Foo has to be made as the parent of the file.
    makeArchive(m_archive, {{"Foo/Foo.toc", "toc"}});
    ASSERT_TRUE(Unzip(m_archive, m_dest));
    EXPECT_EQ(readFile(m_dest / "Foo/Foo.toc"), "toc");
    EXPECT_EQ(modeOf(m_dest / "Foo"), 0755u);
}

TEST_F(UnzipTest, SecondFileInACreatedFolderOpensItUp) {
    // The first file creates Foo and the second meets it as an existing folder; both ways must end
    // at the same mode.
    makeArchive(m_archive, {{"Foo/a.lua", "a"}, {"Foo/b.lua", "b"}});
    ASSERT_TRUE(Unzip(m_archive, m_dest));
    EXPECT_EQ(modeOf(m_dest / "Foo"), 0755u);
}

TEST_F(UnzipTest, TopLevelFileOpensTheDestinationUp) {
    // The parent of a top-level file is the destination itself, so that is the folder opened up.
    makeArchive(m_archive, {{"readme.txt", "hi"}});
    ASSERT_TRUE(Unzip(m_archive, m_dest));
    EXPECT_EQ(readFile(m_dest / "readme.txt"), "hi");
    EXPECT_EQ(modeOf(m_dest), 0755u);
}

// No folder the extraction opens up is ever writable by others than the mask allows: an
// add-on's folders are code the game runs with the player's rights.
TEST_F(UnzipTest, FoldersOpenedUpGetWhatTheMaskLeavesOfEverything) {
    struct Case {
        const char* name;
        mode_t mask;
        mode_t before;  // the existing folder Foo's mode
        mode_t after;
    };
    // The result is 0777 without the mask's bits, whatever the folder had before: mask 022 turns
    // both 0700 and 0777 into 0755. Opening up can thus also take rights away, as mask 077 does in
    // turning 0755 into 0700.
    const Case cases[] = {
        {"usual mask opens a closed folder to 0755", 022, 0700, 0755},
        {"usual mask closes a world-writable folder", 022, 0777, 0755},
        {"group mask", 002, 0700, 0775},
        {"private mask", 077, 0755, 0700},
        {"no mask", 0, 0700, 0777},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        const fs::path dest = tmp / "AddOns";
        fs::create_directories(dest / "Foo");
        fs::permissions(dest / "Foo", fs::perms(c.before));
        fs::permissions(dest, fs::perms(c.before));
        // Foo exists beforehand and Foo/Libs does not, so both an old and a new folder are
        // covered; top.txt does the same for the destination.
        makeArchive(tmp / "a.zip", {{"Foo/", "", Kind::Folder},
                                    {"Foo/Foo.toc", "toc"},
                                    {"Foo/Libs/a.lua", "a"},
                                    {"Foo/Libs/b.lua", "b"},
                                    {"top.txt", "t"}});
        ::umask(c.mask);
        // The row's mask applies to this call alone. It is set back before the ASSERT, which could
        // otherwise return with it in place.
        const auto result = Unzip(tmp / "a.zip", dest);
        ::umask(022);
        ASSERT_TRUE(result.has_value()) << result.error().text();
        EXPECT_EQ(modeOf(dest / "Foo"), unsigned(c.after));
        EXPECT_EQ(modeOf(dest / "Foo/Libs"), unsigned(c.after));
        EXPECT_EQ(modeOf(dest), unsigned(c.after));
        // Files as before: new ones 0777 before the mask.
        EXPECT_EQ(modeOf(dest / "Foo/Foo.toc"), unsigned(0777 & ~c.mask));
    }
}

TEST_F(UnzipTest, OverwriteReplacesSameNamesKeepsOthersAndTheirModes) {
    // The old content is longer than the new, so a file that was not cut to length would show its
    // old tail.
    writeFile(m_dest / "Foo/Foo.toc", "old toc");
    writeFile(m_dest / "Foo/keep.lua", "keep");
    fs::permissions(m_dest / "Foo/Foo.toc", fs::perms(0600));
    makeArchive(m_archive, {{"Foo/Foo.toc", "new"}, {"Foo/new.lua", "fresh"}});
    ASSERT_TRUE(Unzip(m_archive, m_dest));
    EXPECT_EQ(readFile(m_dest / "Foo/Foo.toc"), "new");
    // An existing file keeps its own mode; only new files get theirs from the mask.
    EXPECT_EQ(modeOf(m_dest / "Foo/Foo.toc"), 0600u);
    EXPECT_EQ(readFile(m_dest / "Foo/keep.lua"), "keep");
    EXPECT_EQ(readFile(m_dest / "Foo/new.lua"), "fresh");
}

TEST_F(UnzipTest, LaterEntryWithTheSameNameWins) {
    // libzip will not write two entries of one name; rename the second in place.
    makeArchive(m_archive, {{"Foo/a.lua", "first"}, {"Foo/b.lua", "second"}});
    std::string bytes = readFile(m_archive);
    // The name is found in the local header and again in the central directory. The new name has
    // the same length, so no offset in the archive moves. The changed spot no longer matches, so
    // searching on from it makes progress.
    for (std::size_t at = bytes.find("Foo/b.lua"); at != std::string::npos;
         at = bytes.find("Foo/b.lua", at)) {
        bytes[at + 4] = 'a';
    }
    writeFile(m_archive, bytes);
    ASSERT_TRUE(Unzip(m_archive, m_dest));
    EXPECT_EQ(readFile(m_dest / "Foo/a.lua"), "second");
    EXPECT_FALSE(fs::exists(m_dest / "Foo/b.lua"));
}

TEST_F(UnzipTest, EntryNamesMapToCleanedPathsBelowTheDestination) {
    struct Case {
        const char* name;
        const char* entry;
        const char* written;  // below the destination
    };
    // Names are cleaned as text before use: "/abs/x.lua" loses its leading slash and
    // "Foo/../x.lua" folds to "x.lua". Only / separates parts, so a backslash ends up in the file
    // name. The row's name serves as content to tell which entry was written.
    const Case cases[] = {
        {"backslash is part of the name", "Foo\\Bar.lua", "Foo\\Bar.lua"},
        {"absolute name stays below", "/abs/x.lua", "abs/x.lua"},
        {"dot and repeated slashes", "./Foo//Bar.lua", "Foo/Bar.lua"},
        {"dot-dot that stays inside", "Foo/../x.lua", "x.lua"},
        {"nested folder is created", "Foo/Bar/Baz.lua", "Foo/Bar/Baz.lua"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        makeArchive(tmp / "a.zip", {{c.entry, c.name}});
        ASSERT_TRUE(Unzip(tmp / "a.zip", tmp / "dest"));
        EXPECT_EQ(readFile(tmp / "dest" / c.written), c.name);
        std::size_t files = 0;
        for (const auto& f : fs::recursive_directory_iterator(tmp.path()))
            files += f.is_regular_file();
        EXPECT_EQ(files, 2u);  // the archive and the one entry
    }
}

TEST_F(UnzipTest, EntryLeadingOutStopsAndWritesNothingOfIt) {
    // In "Foo/../../x.lua" the first dot-dot cancels Foo and the second leaves the destination;
    // ".." names its parent directly.
    const char* names[] = {"../x.lua", "Foo/../../x.lua", ".."};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        TempDir tmp;
        const fs::path dest = tmp / "dest";
        makeArchive(tmp / "a.zip", {{"first.lua", "1"}, {name, "escaped"}, {"later.lua", "3"}});
        const auto result = Unzip(tmp / "a.zip", dest);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), Error::entryOutsideDestination(name));
        // Entries before the bad one stay on disk, and nothing after it is extracted.
        EXPECT_EQ(readFile(dest / "first.lua"), "1");
        EXPECT_FALSE(fs::exists(dest / "later.lua"));
        EXPECT_FALSE(fs::exists(tmp / "x.lua"));
    }
}

TEST_F(UnzipTest, FolderByAttributesAndSymlinkAsPlainFile) {
    // The first name has no slash at its end, so only the attributes can tell that it is a folder.
    makeArchive(m_archive, {{"Foo", "", Kind::FolderByAttributes},
                            {"Foo/link.lua", "../target.lua", Kind::Symlink}});
    ASSERT_TRUE(Unzip(m_archive, m_dest));
    EXPECT_TRUE(fs::is_directory(m_dest / "Foo"));
    // symlink_status looks at the path itself; a plain status call would follow a link and hide
    // it.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(m_dest / "Foo/link.lua")));
    EXPECT_EQ(readFile(m_dest / "Foo/link.lua"), "../target.lua");
}

TEST_F(UnzipTest, AStopRequestEndsTheExtractionBeforeTheNextEntry) {
    makeArchive(m_archive, {{"Foo/", "", Kind::Folder}, {"Foo/Foo.toc", "## Title: Foo\n"}});
    // The request is already set when Unzip starts, so not even the first entry may be written.
    requestStop(SIGTERM);
    const auto unzipped = Unzip(m_archive, m_dest);
    // Cleared before the checks, since a failing ASSERT would leave the request standing for the
    // tests that follow.
    clearStopRequest();
    ASSERT_FALSE(unzipped);
    EXPECT_EQ(unzipped.error(), stoppedError());
    EXPECT_FALSE(fs::exists(m_dest / "Foo"));
}

TEST_F(UnzipTest, BadChecksumOnSecondEntryFailsItsCopy) {
    struct Case {
        const char* name;
        zip_int32_t method;
    };
    const Case cases[] = {{"stored", ZIP_CM_STORE}, {"deflated", ZIP_CM_DEFLATE}};
    const std::string second(100000, 'b');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        const fs::path dest = tmp / "dest";
        makeArchive(tmp / "a.zip", {{"first.lua", "first", Kind::File, c.method},
                                    {"second.lua", second, Kind::File, c.method},
                                    {"third.lua", "third", Kind::File, c.method}});
        // Index 1 is the second entry. Its checksum can be judged only once all its data has been
        // read, so its file already exists when the error comes.
        corruptCrc(tmp / "a.zip", 1);
        const auto result = Unzip(tmp / "a.zip", dest);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().text(), "extract second.lua: CRC error");
        EXPECT_EQ(readFile(dest / "first.lua"), "first");
        EXPECT_TRUE(fs::exists(dest / "second.lua"));
        EXPECT_FALSE(fs::exists(dest / "third.lua"));
    }
}

TEST_F(UnzipTest, NotAnArchiveCreatesNothing) {
    struct Case {
        const char* name;
        bool create;
        const char* reason;
    };
    const Case cases[] = {{"not a zip file", true, "Not a zip archive"},
                          {"missing file", false, "No such file"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        if (c.create) writeFile(tmp / "a.zip", "this is not an archive, only text");
        // Neither deep nor dest exists, so any folder left behind would prove that the destination
        // was made before the archive was opened.
        const auto result = Unzip(tmp / "a.zip", tmp / "deep/dest");
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().text(), "open " + (tmp / "a.zip").string() + ": " + c.reason);
        EXPECT_FALSE(fs::exists(tmp / "deep"));
    }
}

TEST_F(UnzipTest, EntryThatCannotBeOpenedStopsTheExtraction) {
    makeArchive(m_archive, {{"first.lua", "1"}, {"locked.lua", "2", Kind::Encrypted}});
    const auto result = Unzip(m_archive, m_dest);
    ASSERT_FALSE(result);
    // Unzip passes on libzip's reason. The entry is opened before its file is created, so no empty
    // locked.lua is left.
    EXPECT_EQ(result.error().text(), "open entry locked.lua: No password provided");
    EXPECT_EQ(readFile(m_dest / "first.lua"), "1");
    EXPECT_FALSE(fs::exists(m_dest / "locked.lua"));
}

TEST_F(UnzipTest, FileWhereAFolderIsNeededIsAnError) {
    // Foo blocks the path as a file; the error names the file that could not be created below it.
    writeFile(m_dest / "Foo", "a file, not a folder");
    makeArchive(m_archive, {{"Foo/Foo.toc", "toc"}});
    const auto result = Unzip(m_archive, m_dest);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(),
              "create " + (m_dest / "Foo/Foo.toc").string() + ": Not a directory");
}

TEST_F(UnzipTest, ArchiveDeclaringMoreThanTheDiskCanTakeWritesNothing) {
    // Entries of just under 4 GiB each (the most a plain record declares), as many as the
    // declared total needs.
    constexpr std::uint64_t kHuge = 0xFFFFFF00u;
    constexpr std::uint64_t kMiB = 1024 * 1024;
    const std::uint64_t free = freeSpace(m_tmp.path());
    struct Case {
        const char* name;
        std::uint64_t total;
    };
    // The first total exceeds the free space outright. The second is 1 MiB below it and would fit,
    // so only the reserve that Unzip keeps back can refuse it.
    const Case cases[] = {
        {"the sum of many entries passes the free space", free + kHuge},
        {"the sum fits only by eating into the kept reserve", free - kMiB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        const fs::path archive = tmp / "bomb.zip";
        std::vector<Entry> entries = {{"Bomb/", "", Kind::Folder}, {"Bomb/Bomb.toc", "toc"}};
        // Division rounded up: a total of two and a half times kHuge needs three parts, which then
        // declare kHuge, kHuge and the remaining half. Each part really holds one byte, so the
        // archive stays small.
        const std::size_t parts = static_cast<std::size_t>((c.total + kHuge - 1) / kHuge);
        for (std::size_t k = 0; k < parts; ++k)
            entries.push_back({"Bomb/part" + std::to_string(k), "x", Kind::File, ZIP_CM_STORE});
        makeArchive(archive, entries);
        std::string bytes = readFile(archive);
        std::uint64_t left = c.total;
        for (std::size_t k = 0; k < parts; ++k) {
            const std::uint64_t size = std::min(left, kHuge);
            // The folder and Bomb.toc are entries 0 and 1, so the parts begin at 2.
            declareSize(bytes, 2 + k, static_cast<std::uint32_t>(size));
            left -= size;
        }
        writeFile(archive, bytes);
        const Listing before = listing(tmp.path());

        const auto result = Unzip(archive, tmp / "Interface/AddOns");
        ASSERT_FALSE(result);
        // The extra 3 bytes are those of Bomb.toc. The comparison stops before the space figure,
        // which depends on the disk at that moment.
        const std::string expected = "extract " + archive.string() + ": the archive expands to " +
                                     std::to_string(c.total + 3) + " bytes, more than the ";
        EXPECT_EQ(result.error().text().substr(0, expected.size()), expected);
        // The sum is checked before any writing, so not even the destination folder may appear.
        EXPECT_EQ(listing(tmp.path()), before);
    }
}

TEST_F(UnzipTest, EntryYieldingMoreThanItDeclaresStopsAtTheDeclaredSize) {
    struct Case {
        const char* name;
        zip_int32_t method;
    };
    const Case cases[] = {{"stored", ZIP_CM_STORE}, {"deflated", ZIP_CM_DEFLATE}};
    const std::string content(3 * 1024 * 1024, 'z');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        makeArchive(tmp / "a.zip", {{"Foo/Foo.toc", "toc"},
                                    {"Foo/big.lua", content, Kind::File, c.method},
                                    {"Foo/later.lua", "later"}});
        std::string bytes = readFile(tmp / "a.zip");
        // Entry 1 now claims 10 bytes but yields 3 MiB. The sum of declared sizes passes the space
        // check, so the limit has to hold while the data is copied.
        declareSize(bytes, 1, 10);
        writeFile(tmp / "a.zip", bytes);
        const auto result = Unzip(tmp / "a.zip", tmp / "dest");
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().text(), Error::entryLargerThanDeclared("Foo/big.lua").text());
        EXPECT_EQ(readFile(tmp / "dest/Foo/Foo.toc"), "toc");
        // At most the declared size reaches the disk; how much of the 10 bytes is there is left
        // open.
        EXPECT_LE(fs::file_size(tmp / "dest/Foo/big.lua"), 10u);
        EXPECT_FALSE(fs::exists(tmp / "dest/Foo/later.lua"));
    }
}

TEST_F(UnzipTest, EntryYieldingLessThanItDeclaresIsAnError) {
    makeArchive(m_archive, {{"Foo/Foo.toc", "toc", Kind::File, ZIP_CM_STORE}});
    std::string bytes = readFile(m_archive);
    // The entry is stored, so its 3 bytes of data cannot give the 1000 it now declares; the error
    // text is libzip's.
    declareSize(bytes, 0, 1000);
    writeFile(m_archive, bytes);
    const auto result = Unzip(m_archive, m_dest);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(), "extract Foo/Foo.toc: Zip archive inconsistent");
}

TEST_F(UnzipTest, SymbolicLinkBelowTheDestinationIsNeverFollowed) {
    struct Case {
        const char* name;
        const char* link;    // below the destination, to the folder "outside" (or a file in it)
        const char* target;  // what the link points at, below the temporary folder
        Entry entry;
        const char* reported;  // the link the error names, below the destination
    };
    // The error names the link met on the way, not the file behind it: for Foo/Foo.toc with Foo as
    // a link it is Foo. The dotted name is cleaned to Foo/x.lua first and meets the same link.
    // Writing through the dangling link would create outside/new.toc, which the listing would
    // show.
    const Case cases[] = {
        {"add-on folder is a link", "Foo", "outside", {"Foo/Foo.toc", "evil"}, "Foo"},
        {"folder entry onto a link", "Foo", "outside", {"Foo/", "", Kind::Folder}, "Foo"},
        {"link deeper down", "Foo/Libs", "outside", {"Foo/Libs/Lib.lua", "evil"}, "Foo/Libs"},
        {"file is a link",
         "Foo/Foo.toc",
         "outside/keep.txt",
         {"Foo/Foo.toc", "evil"},
         "Foo/Foo.toc"},
        {"file is a dangling link",
         "Foo/Foo.toc",
         "outside/new.toc",
         {"Foo/Foo.toc", "evil"},
         "Foo/Foo.toc"},
        {"link met inside a dotted name", "Foo", "outside", {"Bar/../Foo/x.lua", "evil"}, "Foo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        const fs::path dest = tmp / "Interface/AddOns";
        writeFile(tmp / "outside/keep.txt", "mine");
        fs::permissions(tmp / "outside", fs::perms(0755));
        // Only the parents are real folders, so the link is the sole obstacle on the path.
        fs::create_directories((dest / c.link).parent_path());
        fs::create_symlink(tmp / c.target, dest / c.link);
        makeArchive(tmp / "a.zip", {c.entry});
        // The destination is left out because it may change; everything beside it, the link's
        // target included, must not.
        const Listing outside = listing(tmp.path(), dest);

        const auto result = Unzip(tmp / "a.zip", dest);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().text(),
                  Error::entryThroughLink(c.entry.name, (dest / c.reported).string()).text());
        EXPECT_EQ(listing(tmp.path(), dest), outside);
        // The link must not have been replaced by a real file or folder either.
        EXPECT_TRUE(fs::is_symlink(dest / c.link));
    }
}

TEST_F(UnzipTest, DestinationThatIsALinkIsFollowed) {
    // The ban on links covers what lies below the destination. The destination may itself be a
    // link, for instance to another disk.
    const fs::path disk = m_tmp / "other-disk/AddOns";
    fs::create_directories(disk);
    fs::create_symlink(disk, m_dest);
    makeArchive(m_archive, {{"Foo/Foo.toc", "toc"}});
    ASSERT_TRUE(Unzip(m_archive, m_dest));
    EXPECT_EQ(readFile(disk / "Foo/Foo.toc"), "toc");
    EXPECT_TRUE(fs::is_symlink(m_dest));
}

TEST_F(UnzipTest, FileEntryNamingTheDestinationChangesNothing) {
    // All four names clean to the destination itself, where a file cannot go.
    const char* names[] = {".", "Foo/..", "Foo/../.", "./."};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        TempDir tmp;
        const fs::path interface = tmp / "Interface";
        const fs::path dest = interface / "AddOns";
        fs::create_directories(dest);
        fs::permissions(interface, fs::perms(0755));
        fs::permissions(dest, fs::perms(0755));
        makeArchive(tmp / "a.zip", {{name, "x"}});
        // Taken from the top, so a changed mode on the destination or its parent would show as
        // well as a new file.
        const Listing before = listing(tmp.path());

        const auto result = Unzip(tmp / "a.zip", dest);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().text(), Error::entryNamesDestination(name).text());
        EXPECT_EQ(listing(tmp.path()), before);
    }
}

TEST_F(UnzipTest, FolderEntryNamingTheDestinationOpensOnlyItUp) {
    const fs::path interface = m_tmp / "Interface";
    const fs::path dest = interface / "AddOns";
    fs::create_directories(dest);
    fs::permissions(interface, fs::perms(0755));
    fs::permissions(dest, fs::perms(0755));
    // Closed to 0700 so that the change to 0755 is visible.
    fs::permissions(dest, fs::perms(0700));
    // Unlike the file entries above, a folder entry that cleans to the destination is accepted.
    makeArchive(m_archive, {{"./", "", Kind::Folder}, {"Foo/../", "", Kind::Folder}});
    ASSERT_TRUE(Unzip(m_archive, dest));
    EXPECT_EQ(modeOf(dest), 0755u);
    EXPECT_EQ(modeOf(interface), 0755u);
}

}  // namespace
}  // namespace veltro
