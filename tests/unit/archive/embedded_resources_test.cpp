// The archive that the build packs from resources/ and links into the program.
#include "embedded_resources.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "archive/archive_reader.h"
#include "archive/resource_pack.h"
#include "temp_dir.h"

namespace veltro::archive {
namespace {

// The folder comes from a macro that the build must define. The tests compare packed items byte
// for byte with the files in it.
const std::filesystem::path kResourceDir = VELTRO_RESOURCE_DIR;

struct Size {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const Size&) const = default;
};

// Shifts in n bytes, highest first: 0x01 0x2C gives 1 * 256 + 44 = 300. More than four bytes would
// push the first ones out of the 32-bit result. A position past the end makes at() throw, which
// fails the test.
std::uint32_t bigEndian(const std::vector<std::uint8_t>& b, std::size_t at, std::size_t n) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v = (v << 8) | b.at(at + i);
    return v;
}

// Width and height from a PNG's header chunk or a JPEG's start-of-frame segment.
Size pictureSize(const std::vector<std::uint8_t>& b) {
    // A PNG has 8 signature bytes, then the header chunk's 4-byte length and 4-byte type, so width
    // starts at 16 and height at 20.
    if (b.size() > 24 && b[0] == 0x89 && b[1] == 'P')
        return {bigEndian(b, 16, 4), bigEndian(b, 20, 4)};
    // Scanning starts behind the two-byte start-of-image marker. The bound keeps b[at + 8], the
    // last byte of a frame header's width, inside the data.
    for (std::size_t at = 2; at + 9 < b.size();) {
        const std::uint8_t marker = b[at + 1];
        // In these frame segments height comes before width, the reverse of PNG, hence at + 7 is
        // read first.
        if (marker >= 0xC0 && marker <= 0xC3)
            return {bigEndian(b, at + 7, 2), bigEndian(b, at + 5, 2)};
        // The segment length counts its own two bytes but not the two of the marker. A length of
        // 16 therefore moves at by 18, onto the next marker.
        at += 2 + bigEndian(b, at + 2, 2);
    }
    // An unrecognised picture gives 0 by 0, which equals none of the expected sizes.
    return {};
}

// Uses EXPECT because ASSERT can only stand in a function that returns void. The span views the
// linked bytes in place.
ArchiveReader builtIn() {
    const std::span<const std::uint8_t> bytes(embeddedResources().data(),
                                              embeddedResources().size());
    auto reader = ArchiveReader::open(bytes);
    EXPECT_TRUE(reader.has_value());
    return *reader;
}

TEST(EmbeddedResources, HoldsEveryManifestItemAsItsFile) {
    const ArchiveReader reader = builtIn();
    const auto names = readManifest(kResourceDir / "manifest");
    ASSERT_TRUE(names.has_value());
    // Equal counts rule out extra items, which the loop over the manifest's names would not
    // notice.
    ASSERT_EQ(reader.itemCount(), names->size());
    for (std::size_t k = 0; k < names->size(); ++k) {
        const std::string& name = (*names)[k];
        SCOPED_TRACE(name);
        // Item numbers start at 1, so the manifest name at index 0 is item 1.
        EXPECT_EQ(reader.find(name), std::optional<std::uint16_t>(k + 1));
        const auto bytes = reader.read(name);
        ASSERT_TRUE(bytes.has_value()) << bytes.error().text();
        EXPECT_EQ(std::string(bytes->begin(), bytes->end()), test::readFile(kResourceDir / name));
        EXPECT_EQ(reader.entry(static_cast<std::uint16_t>(k + 1))->compressed(),
                  storageFor(name) == Storage::Compressed);
    }
    // The last item ends exactly at the archive's end.
    const auto last = reader.entry(static_cast<std::uint16_t>(names->size()));
    EXPECT_EQ(std::size_t{last->offset} + last->storedSize, embeddedResources().size());
}

// Lookup has to match the whole name exactly: another case, a leading slash, a missing last letter
// or an empty name finds nothing.
TEST(EmbeddedResources, LeavesOutWhatNothingUses) {
    const ArchiveReader reader = builtIn();
    const char* const absent[] = {
        "css/plus.css",
        "tiscript/plus.tis",
        "tiscript/exec.tis",
        "tiscript/notification.tis",
        "images/00079-150.png",
        "images/icon-maximize.png",
        "images/icon-restore.png",
        // names that are no item
        "right_pngs.png",
        "css/Main.css",
        "/css/main.css",
        "css/main.cs",
        "",
    };
    for (const char* name : absent) {
        SCOPED_TRACE(name);
        EXPECT_EQ(reader.find(std::string_view(name)), std::nullopt);
    }
}

// Expected sizes belong to the pictures themselves, not to the numbers in their names:
// images/00020-902.jpg is 903 wide.
TEST(EmbeddedResources, PicturesHaveTheirSheetSizes) {
    const ArchiveReader reader = builtIn();
    struct Case {
        const char* name;
        Size size;
    };
    const Case cases[] = {
        {"images/right_pngs.png", {154, 151}}, {"images/00107-288.png", {288, 11}},
        {"images/00071-344.png", {344, 75}},   {"images/00130-288.png", {288, 15}},
        {"images/icon-close.png", {48, 48}},   {"images/00106-301.png", {301, 404}},
        {"images/00013-902.jpg", {902, 82}},   {"images/bg_rightwrap.jpg", {571, 404}},
        {"images/00073-344.png", {344, 75}},   {"images/00012-76.png", {76, 14}},
        {"images/00015-560.png", {560, 45}},   {"images/00072-344.png", {344, 75}},
        {"images/00010.jpg", {902, 96}},       {"images/00103-216.png", {216, 20}},
        {"images/00020-902.jpg", {903, 424}},  {"images/00108-288.png", {288, 14}},
        {"images/00102-216.png", {216, 20}},   {"images/00076-344.png", {344, 75}},
        {"images/ic_logo.png", {77, 73}},      {"images/00105-225.png", {225, 13}},
        {"images/00075-344.png", {344, 75}},   {"images/icon-minimize.png", {48, 48}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = reader.read(c.name);
        ASSERT_TRUE(bytes.has_value());
        EXPECT_EQ(pictureSize(*bytes), c.size);
    }
}

TEST(EmbeddedResources, IconIsOne77By73PictureOf32Bits) {
    const auto ico = builtIn().read("icons/logo.ico");
    ASSERT_TRUE(ico.has_value());
    // 6 + 16 + 40 + 77 * 73 * 4 + 73 * 12 = 23422. A mask row of 77 bits is padded to a multiple
    // of 32 bits, so it takes 12 bytes.
    ASSERT_EQ(ico->size(), 23422u);  // header, entry, DIB header, 32-bit pixels, 1-bit mask
    const auto& b = *ico;
    // ICO fields are little-endian, so bigEndian() does not fit here.
    EXPECT_EQ(b[2] | (b[3] << 8), 1);  // type: icon
    EXPECT_EQ(b[4] | (b[5] << 8), 1);  // one picture
    EXPECT_EQ(b[6], 77);
    EXPECT_EQ(b[7], 73);
    EXPECT_EQ(b[12] | (b[13] << 8), 32);  // bits per pixel
    // The file header and the single entry take 6 + 16 = 22 bytes. The DIB header follows and
    // repeats the bit depth at its offset 14.
    EXPECT_EQ(b[22 + 14] | (b[22 + 15] << 8), 32);
}

}  // namespace
}  // namespace veltro::archive
