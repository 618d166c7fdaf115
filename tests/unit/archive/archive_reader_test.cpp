/*
 * Round-trip and damage tests for a binary archive that holds a name tree, an item table and the
 * item data. Archives are built in memory with writeArchive, opened with ArchiveReader::open, and
 * then queried by name or by item number. One fixture supplies a 37-item archive for layout,
 * lookup and truncation checks; the other supplies a two-item archive whose copies are damaged at
 * computed byte positions. Together they fix which damage makes opening fail and which shows only
 * when an item is looked up or read. The LZF codec is also tested on its own at the end.
 */
#include "archive/archive_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "archive/archive_writer.h"
#include "archive/lzf_codec.h"

namespace veltro::archive {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Text that compresses well, with the item's name in it so that items differ.
Bytes sampleContent(const std::string& name, std::size_t repeat) {
    std::string text;
    for (std::size_t i = 0; i < repeat; ++i) text += name + " line " + std::to_string(i) + "\n";
    return bytesOf(text);
}

// The engine's built-in item names and storage, with made-up contents.
std::vector<ArchiveItem> builtInLikeItems() {
    // The order matters: an item's number is its position here plus one, so "css/plus.css" is item
    // 1 and "icons/logo.ico" item 37. The node count and first offset expected in
    // HasTheEnginesLayout depend on these exact names, so changing one means working out those
    // numbers again.
    const char* names[] = {
        "css/plus.css",
        "css/login.css",
        "css/main.css",
        "images/right_pngs.png",
        "images/00079-150.png",
        "images/00107-288.png",
        "images/00071-344.png",
        "images/00130-288.png",
        "images/icon-close.png",
        "images/00106-301.png",
        "images/00013-902.jpg",
        "images/bg_rightwrap.jpg",
        "images/00073-344.png",
        "images/00012-76.png",
        "images/00015-560.png",
        "images/00072-344.png",
        "images/00010.jpg",
        "images/00103-216.png",
        "images/00077-152.png",
        "images/ic_update_to_new_version.png",
        "images/icon-maximize.png",
        "images/00020-902.jpg",
        "images/00108-288.png",
        "images/00102-216.png",
        "images/00076-344.png",
        "images/ic_unknown_version.png",
        "images/ic_logo.png",
        "images/00105-225.png",
        "images/00074-344.png",
        "images/icon-restore.png",
        "images/00075-344.png",
        "images/icon-minimize.png",
        "tiscript/plus.tis",
        "tiscript/notification.tis",
        "tiscript/util.tis",
        "tiscript/exec.tis",
        "icons/logo.ico",
    };
    std::vector<ArchiveItem> items;
    std::size_t k = 0;
    for (const char* name : names) {
        const std::string n = name;
        const bool text = n.ends_with(".css") || n.ends_with(".tis") || n.ends_with(".ico");
        // The line count grows by 3 with each item (5, 8, 11 and so on), so sizes differ and a
        // mix-up of two items' offsets or sizes would show.
        items.push_back(
            {n, sampleContent(n, 5 + k++ * 3), text ? Storage::Compressed : Storage::Unchanged});
    }
    return items;
}

// Writes the lowest byte first, as the archive stores its numbers: 0x01020304 becomes 04 03 02 01.
// The caller must make sure that at + 4 stays within the vector.
void put32(Bytes& bytes, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t get32(const Bytes& bytes, std::size_t at) {
    std::uint32_t v = 0;
    // Runs from the highest byte down to byte 0; the test comes before the decrement takes effect
    // in the body, so the unsigned index never goes below zero there.
    for (std::size_t i = 4; i-- > 0;) v = (v << 8) | bytes[at + i];
    return v;
}
void put16(Bytes& bytes, std::size_t at, std::uint16_t v) {
    bytes[at] = static_cast<std::uint8_t>(v);
    bytes[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Writes a fresh archive before each test and keeps the source items beside it, so that results
// can be compared with what went in.
class BuiltInLikeArchive : public ::testing::Test {
  protected:
    void SetUp() override {
        m_items = builtInLikeItems();
        auto written = writeArchive(m_items);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on an
        // empty m_bytes.
        ASSERT_TRUE(written.has_value()) << written.error().text();
        m_bytes = std::move(*written);
    }
    std::vector<ArchiveItem> m_items;
    Bytes m_bytes;
};

TEST_F(BuiltInLikeArchive, HasTheEnginesLayout) {
    const auto reader = ArchiveReader::open(m_bytes);
    ASSERT_TRUE(reader.has_value()) << reader.error().text();
    EXPECT_EQ(reader->nodeCount(), 449u);
    EXPECT_EQ(reader->itemCount(), 37u);
    const auto first = reader->entry(1);
    ASSERT_TRUE(first.has_value());
    // The data starts right after the tables: 8 header bytes + 449 nodes of 8 + a 4-byte item
    // count + 37 entries of 12 = 8 + 3592 + 4 + 444 = 4048.
    EXPECT_EQ(first->offset, 4048u);
    const auto last = reader->entry(37);
    ASSERT_TRUE(last.has_value());
    // The last item must end exactly at the end of the archive, so nothing trails the data.
    EXPECT_EQ(std::size_t{last->offset} + last->storedSize, m_bytes.size());
    // Items follow each other without gaps.
    for (std::uint16_t k = 1; k < 37; ++k) {
        const auto a = reader->entry(k);
        const auto b = reader->entry(k + 1);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->offset + a->storedSize, b->offset) << "item " << k;
    }
}

TEST_F(BuiltInLikeArchive, EveryItemComesBackAsWritten) {
    const auto reader = ArchiveReader::open(m_bytes);
    ASSERT_TRUE(reader.has_value());
    for (std::size_t k = 0; k < m_items.size(); ++k) {
        SCOPED_TRACE(m_items[k].name);
        // Item numbers start at 1 while k starts at 0, hence the + 1 here and in the entry() call
        // below.
        EXPECT_EQ(reader->find(m_items[k].name), std::optional<std::uint16_t>(k + 1));
        const auto e = reader->entry(static_cast<std::uint16_t>(k + 1));
        ASSERT_TRUE(e.has_value());
        if (m_items[k].storage == Storage::Compressed) {
            EXPECT_EQ(e->expandedSize, m_items[k].bytes.size());
            EXPECT_LT(e->storedSize, e->expandedSize);
        } else {
            // An expanded size of 0 goes with an item stored unchanged; its stored size is then
            // the full content size.
            EXPECT_EQ(e->expandedSize, 0u);
            EXPECT_EQ(e->storedSize, m_items[k].bytes.size());
        }
        const auto read = reader->read(m_items[k].name);
        ASSERT_TRUE(read.has_value()) << read.error().text();
        EXPECT_EQ(*read, m_items[k].bytes);
    }
}

TEST_F(BuiltInLikeArchive, ListsItsNamesInItemOrder) {
    const auto reader = ArchiveReader::open(m_bytes);
    ASSERT_TRUE(reader.has_value());
    const auto items = reader->items();
    ASSERT_TRUE(items.has_value()) << items.error().text();
    ASSERT_EQ(items->size(), m_items.size());
    for (std::size_t k = 0; k < m_items.size(); ++k) {
        // The tree is ordered by characters, not by item, so this checks that the list is put back
        // into item order.
        EXPECT_EQ((*items)[k].name, m_items[k].name);
        EXPECT_EQ((*items)[k].number, k + 1);
    }
}

TEST_F(BuiltInLikeArchive, NamesThatAreNotItemsFindNothing) {
    const auto reader = ArchiveReader::open(m_bytes);
    ASSERT_TRUE(reader.has_value());
    const char* const misses[] = {
        "right_pngs.png",  // without its folder
        "css/Main.css",    // case differs
        "/css/main.css",   // leading slash
        "css/main.cs",     // a prefix of a name
        "css/main.css2",   // a name continued
        "",                // the empty name
        "css/",            // a folder
        "\xff\xfe",        // not UTF-8
    };
    for (const char* name : misses) {
        SCOPED_TRACE(name);
        EXPECT_EQ(reader->find(std::string_view(name)), std::nullopt);
        EXPECT_FALSE(reader->read(std::string_view(name)).has_value());
    }
    // The explicit length of 14 counts the 12 units of "css/main.css", the zero and the "x". A
    // lookup that stopped at the zero would wrongly find the item.
    EXPECT_EQ(reader->find(std::u16string_view(u"css/main.css\0x", 14)), std::nullopt);
}

TEST_F(BuiltInLikeArchive, EveryTruncationGivesErrorsOrWholeItems) {
    // Cut at every byte of the tables and at steps through the data: whatever still opens
    // answers each name with its whole item or with an error, never with a partial one.
    for (std::size_t length = 0; length < m_bytes.size(); length += length < 4200 ? 1 : 37) {
        const std::span<const std::uint8_t> cut(m_bytes.data(), length);
        const auto reader = ArchiveReader::open(cut);
        // Refusing to open is a valid answer to a cut, so only archives that still open are
        // examined.
        if (!reader) continue;
        for (const ArchiveItem& item : m_items) {
            const auto read = reader->read(item.name);
            if (read) {
                EXPECT_EQ(*read, item.bytes) << item.name << " cut at " << length;
            }
        }
    }
}

TEST(ArchiveReader, NamesBeyondAsciiAreComparedByUtf16Units) {
    const std::vector<ArchiveItem> items = {
        {"images/主页.png", bytesOf("home"), Storage::Unchanged},
        {"images/\xF0\x9F\x99\x82.png", bytesOf("smile"), Storage::Compressed},
        {"images/a.png", bytesOf("a"), Storage::Unchanged},
    };
    const auto bytes = writeArchive(items);
    ASSERT_TRUE(bytes.has_value());
    const auto reader = ArchiveReader::open(*bytes);
    ASSERT_TRUE(reader.has_value());
    EXPECT_EQ(reader->find(std::u16string_view(u"images/主页.png")),
              std::optional<std::uint16_t>(1));
    EXPECT_EQ(reader->find(std::string_view("images/\xF0\x9F\x99\x82.png")),
              std::optional<std::uint16_t>(2));
    EXPECT_EQ(reader->read("images/主页.png"), bytesOf("home"));
    EXPECT_EQ(reader->read("images/\xF0\x9F\x99\x82.png"), bytesOf("smile"));
}

TEST(ArchiveReader, EmptyItemsAndAnEmptyArchiveWork) {
    // Compressed with no content is valid and reads back as zero bytes, unlike the damaged case
    // further down where nothing is stored but the expanded size is not zero.
    const std::vector<ArchiveItem> items = {{"css/empty.css", {}, Storage::Compressed}};
    const auto bytes = writeArchive(items);
    ASSERT_TRUE(bytes.has_value());
    const auto reader = ArchiveReader::open(*bytes);
    ASSERT_TRUE(reader.has_value());
    EXPECT_EQ(reader->read("css/empty.css"), Bytes{});

    const auto none = writeArchive({});
    ASSERT_TRUE(none.has_value());
    // Twelve bytes are the smallest archive: the 4-byte magic, a node count of 0 and an item count
    // of 0. With no root node, find must give up before reading any node.
    EXPECT_EQ(*none, (Bytes{'S', 'A', 'r', 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    const auto emptyReader = ArchiveReader::open(*none);
    ASSERT_TRUE(emptyReader.has_value());
    EXPECT_EQ(emptyReader->find(std::string_view("a")), std::nullopt);
    EXPECT_EQ(emptyReader->items()->size(), 0u);
}

// Corrupted forms of a two-item archive: "a.css" compressed (item 1) and "b.png" stored (item 2).
class CorruptedArchive : public ::testing::Test {
  protected:
    // The item order is a precondition of the damage cases: "a.css" goes in first to own node 0
    // and item 1, and "b.png" comes last so that its data ends the archive.
    void SetUp() override {
        const std::vector<ArchiveItem> items = {
            {"a.css", sampleContent("body { margin: 0 }", 20), Storage::Compressed},
            {"b.png", bytesOf("\x89PNG picture"), Storage::Unchanged},
        };
        m_good = *writeArchive(items);
        const auto reader = ArchiveReader::open(m_good);
        m_nodes = reader->nodeCount();
    }
    // Byte position of an item's 12-byte table entry, counted from 1. It skips the 8-byte header,
    // the nodes and the 4-byte item count; with 12 nodes, entry 1 would be at 108 and entry 2 at
    // 120. Within an entry the offset is at +0, the stored size at +4 and the expanded size at +8.
    std::size_t entryAt(std::size_t number) const {
        return 8 + 8 * m_nodes + 4 + 12 * (number - 1);
    }
    Bytes m_good;
    std::size_t m_nodes = 0;
};

TEST_F(CorruptedArchive, OpeningRefusesBrokenHeadersAndTables) {
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
    };
    // The cuts land inside a structure, not between two: 3 bytes short of the last node's end, 2
    // bytes into the item count, 5 bytes into the second entry. The huge node count also tests
    // overflow, since 8 + 8 * 0xFFFFFFFF wraps to 0 in 32 bits and would seem to fit.
    const Case cases[] = {
        {"bad magic", [](Bytes& b) { b[2] = 'R'; }},
        {"magic without its zero", [](Bytes& b) { b[3] = ' '; }},
        {"shorter than the header", [](Bytes& b) { b.resize(6); }},
        {"node table cut", [this](Bytes& b) { b.resize(8 + 8 * m_nodes - 3); }},
        {"item count cut", [this](Bytes& b) { b.resize(8 + 8 * m_nodes + 2); }},
        {"item table cut", [this](Bytes& b) { b.resize(entryAt(2) + 5); }},
        {"huge node count", [](Bytes& b) { put32(b, 4, 0xFFFFFFFF); }},
        {"huge item count", [this](Bytes& b) { put32(b, 8 + 8 * m_nodes, 0xFFFFFFFF); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case damages its own copy, so m_good stays whole for the next one.
        Bytes bytes = m_good;
        c.damage(bytes);
        EXPECT_FALSE(ArchiveReader::open(bytes).has_value());
    }
}

// Bad entries do not stop the archive from opening; the error comes from read(), and only for the
// item concerned.
TEST_F(CorruptedArchive, ReadingABrokenItemIsAnErrorAndTheOtherStillReads) {
    struct Case {
        const char* name;
        const char* broken;  // the item that fails
        std::function<void(Bytes&)> damage;
    };
    const Case cases[] = {
        {"offset past the end", "b.png", [this](Bytes& b) { put32(b, entryAt(2), 0xFFFFFFF0); }},
        {"size past the end", "b.png", [this](Bytes& b) { put32(b, entryAt(2) + 4, 1000); }},
        {"last item cut short", "b.png", [](Bytes& b) { b.pop_back(); }},
        {"expands to more", "a.css",
         [this](Bytes& b) { put32(b, entryAt(1) + 8, get32(b, entryAt(1) + 8) + 1); }},
        {"expands to less", "a.css",
         [this](Bytes& b) { put32(b, entryAt(1) + 8, get32(b, entryAt(1) + 8) - 1); }},
        {"expanded size beyond any LZF data", "a.css",
         [this](Bytes& b) { put32(b, entryAt(1) + 8, 0xFFFFFFFF); }},
        {"back reference before the start", "a.css",
         [this](Bytes& b) {
             // In LZF, 0xE0 starts a long back reference: length 7 + 0x10 + 2 = 25 bytes, from
             // 0xFF + 1 = 256 bytes back. No output exists yet, so the source would lie before the
             // buffer.
             const std::uint32_t at = get32(b, entryAt(1));
             b[at] = 0xE0;  // a long back reference as the very first control byte
             b[at + 1] = 0x10;
             b[at + 2] = 0xFF;
         }},
        {"compressed but nothing stored", "a.css",
         [this](Bytes& b) { put32(b, entryAt(1) + 4, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = m_good;
        c.damage(bytes);
        const auto reader = ArchiveReader::open(bytes);
        ASSERT_TRUE(reader.has_value()) << reader.error().text();
        EXPECT_FALSE(reader->read(c.broken).has_value());
        // Reading the undamaged item as well shows that the fault stays confined to one entry.
        const char* other = std::string_view(c.broken) == "a.css" ? "b.png" : "a.css";
        EXPECT_TRUE(reader->read(other).has_value());
    }
}

TEST_F(CorruptedArchive, ABrokenTreeFindsNothing) {
    struct Case {
        const char* name;
        const char* lookedUp;
        std::function<void(Bytes&)> damage;
    };
    // Node 0 is the 'a' of "a.css", whose end is node 5; "b.png" starts at node 0's higher link.
    const Case cases[] = {
        {"equal link past the nodes", "a.css", [](Bytes& b) { put16(b, 8 + 4, 0x7000); }},
        {"higher link back to the root", "b.png", [](Bytes& b) { put16(b, 8 + 6, 0); }},
        {"item number past the table", "a.css", [](Bytes& b) { put16(b, 8 + 8 * 5 + 4, 9); }},
        {"item number zero", "a.css", [](Bytes& b) { put16(b, 8 + 8 * 5 + 4, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = m_good;
        c.damage(bytes);
        const auto reader = ArchiveReader::open(bytes);
        ASSERT_TRUE(reader.has_value());
        EXPECT_EQ(reader->find(std::string_view(c.lookedUp)), std::nullopt);
    }
    Bytes cyclic = m_good;
    // With node 0's higher link pointing at node 0 again, nothing leads to "b.png". Listing must
    // then end with an error, not run forever or return a short list.
    put16(cyclic, 8 + 6, 0);
    EXPECT_FALSE(ArchiveReader::open(cyclic)->items().has_value());
}

TEST(LzfCodec, RoundTripsAndRefusesWrongSizes) {
    const Bytes text = sampleContent("a style rule { colour: gold }", 50);
    const Bytes packed = lzfCompress(text);
    ASSERT_FALSE(packed.empty());
    EXPECT_EQ(lzfExpand(packed, static_cast<std::uint32_t>(text.size())), text);
    // The expected size must match exactly: one byte more or one byte less than the data yields is
    // refused, not padded or cut.
    EXPECT_FALSE(lzfExpand(packed, static_cast<std::uint32_t>(text.size() + 1)).has_value());
    EXPECT_FALSE(lzfExpand(packed, static_cast<std::uint32_t>(text.size() - 1)).has_value());
    EXPECT_TRUE(lzfCompress({}).empty());
}

}  // namespace
}  // namespace veltro::archive
