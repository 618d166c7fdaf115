/*
 * Checks trimming, case mapping and decoding of UTF-8 text that may contain invalid bytes.
 * Trimming and case mapping work by code point and leave invalid bytes as they are, so damaged
 * text survives both. The decoder reports such a byte as invalid with length 1, which lets a loop
 * step over it and go on with the next byte.
 */
#include "base/unicode_text.h"

#include <gtest/gtest.h>

namespace veltro::unicode {
namespace {

TEST(UnicodeText, TrimSpaceRemovesUnicodeWhiteSpaceButNeverInvalidBytes) {
    struct Case {
        const char* name;
        std::string_view in;
        std::string_view out;
    };
    // An invalid byte counts as text, so trimming stops there and even the blank beside it stays:
    // "foo \xff" is returned whole. U+200B stays because Unicode does not class it as white space.
    const Case cases[] = {
        {"ascii blanks", " \t foo bar \r\n", "foo bar"},
        {"ideographic space and nbsp", "\u3000\u00a0foo\u2003", "foo"},
        {"next line and line separator", "\u0085foo\u2028", "foo"},
        {"only white space", " \u3000 ", ""},
        {"invalid byte at the end stays", "foo \xff", "foo \xff"},
        {"invalid byte at the start stays", "\xc0 foo", "\xc0 foo"},
        {"zero width space is not white space", "\u200bfoo", "\u200bfoo"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(trimSpace(c.in), c.out);
    }
}

TEST(UnicodeText, LowerAndFoldMapPerCodePointAndKeepInvalidBytes) {
    struct Case {
        const char* name;
        std::string_view in;
        std::string_view lower;
        std::string_view folded;
    };
    // Lowering and folding differ for U+0130, which has a lower-case mapping but no simple fold,
    // and for the final sigma, which is already lower case yet folds to the ordinary one. The
    // literals with invalid bytes are split because "B" and "b" are hex digits and would otherwise
    // extend the escape before them.
    const Case cases[] = {
        {"ascii", "QuestLog|CFF", "questlog|cff", "questlog|cff"},
        {"latin and greek", "ÄÖÜ ΣΑ", "äöü σα", "äöü σα"},
        {"dotted capital I maps to plain i", "\u0130", "i", "\u0130"},
        {"sharp s has no simple upper or fold", "ß\u1e9e", "ßß", "ßß"},
        {"final sigma folds to sigma", "ς", "ς", "σ"},
        {"kelvin sign", "\u212a", "k", "k"},
        {"chinese unchanged", "插件", "插件", "插件"},
        {"invalid bytes copied",
         "A\xff"
         "B\xc3",
         "a\xff"
         "b\xc3",
         "a\xff"
         "b\xc3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(toLower(c.in), c.lower);
        EXPECT_EQ(caseFold(c.in), c.folded);
    }
}

TEST(UnicodeText, DecodeRejectsOverlongSurrogatesAndTruncation) {
    struct Case {
        const char* name;
        std::string_view in;
        bool valid;
        std::size_t length;
    };
    // Overlong forms use more bytes than needed, as in C0 AF for "/", which is the single byte 2F.
    // ED A0 80 would be U+D800 and F4 90 80 80 would be U+110000.
    const Case cases[] = {
        {"two bytes", "\xc3\xa4", true, 2},
        {"four bytes", "\xf0\x9f\x98\x80", true, 4},
        {"overlong slash", "\xc0\xaf", false, 1},
        {"overlong three bytes", "\xe0\x80\xaf", false, 1},
        {"surrogate", "\xed\xa0\x80", false, 1},
        {"above U+10FFFF", "\xf4\x90\x80\x80", false, 1},
        {"truncated", "\xe6\x8f", false, 1},
        {"lone continuation", "\x80", false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = decodeUtf8(c.in, 0);
        EXPECT_EQ(d.valid, c.valid);
        // A bad sequence has length 1 however many bytes it seems to span: after E6 the next
        // decode starts at 8F.
        EXPECT_EQ(d.length, c.length);
    }
}

}  // namespace
}  // namespace veltro::unicode
