/*
 * Reads JSON by recursive descent, looking one character ahead, into a RefJson tree. A Reader
 * serves a single parse: parseRefJson builds it and calls document, which enters parseValue, and
 * the object and array parsers call back into that for their children. They all share one position
 * in the text. The first false return ends the whole parse, so a half-filled value or a position
 * left in the middle of a token never reaches the caller.
 */
#include "json_reference.h"

#include <cmath>
#include <cstdlib>

#include "fuzz_support.h"

namespace veltro::fuzz {
namespace {

// Depth counts from 0 at the outermost value, so containers at depths 0 to 999 are accepted and
// one at depth 1000 is refused. The limit also bounds the recursion.
constexpr std::size_t kMaxDepth = 1000;
// 2^64 + 1 lies above both 64-bit limits that parseNumber compares with, so a capped magnitude
// still counts as too large, and ten times the cap stays far inside 128 bits.
constexpr fuzz::UWide kMagnitudeCap = (static_cast<fuzz::UWide>(1) << 64) + 1;

class Reader {
  public:
    explicit Reader(std::string_view text) : m_text(text) {}

    std::optional<RefJson> document(RefTrailing trailing) {
        if (m_text.starts_with("\xEF\xBB\xBF")) m_pos = 3;
        skipSpace();
        RefJson value;
        if (!parseValue(value, 0)) return std::nullopt;
        if (trailing == RefTrailing::Rejected) {
            skipSpace();
            if (m_pos != m_text.size()) return std::nullopt;
        }
        return value;
    }

  private:
    bool atEnd() const { return m_pos >= m_text.size(); }
    // The end of the text reads as NUL, which matches no character the grammar tests for, so
    // callers can look ahead without a bounds test of their own.
    char peek() const { return atEnd() ? '\0' : m_text[m_pos]; }
    void skipSpace() {
        while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r'))
            ++m_pos;
    }
    // substr stops at the end of the text, so a cut-off word such as "tru" compares unequal. The
    // position moves only on a match.
    bool literal(std::string_view word) {
        if (m_text.substr(m_pos, word.size()) != word) return false;
        m_pos += word.size();
        return true;
    }

    // Skips no white space itself: callers must already stand on the value's first character.
    bool parseValue(RefJson& out, std::size_t depth) {
        switch (peek()) {
            case '{':
                return parseObject(out, depth);
            case '[':
                return parseArray(out, depth);
            case '"':
                out.kind = RefJson::Kind::String;
                return parseString(out.text);
            case 't':
                out.kind = RefJson::Kind::Boolean;
                out.boolean = true;
                return literal("true");
            case 'f':
                out.kind = RefJson::Kind::Boolean;
                return literal("false");
            case 'n':
                out.kind = RefJson::Kind::Null;
                return literal("null");
            default:
                // Whatever is left over, the end of the text included, goes to the number reader,
                // which refuses anything that does not start with a minus or a digit.
                return parseNumber(out);
        }
    }

    bool parseObject(RefJson& out, std::size_t depth) {
        if (depth >= kMaxDepth) return false;
        out.kind = RefJson::Kind::Object;
        ++m_pos;
        skipSpace();
        // The empty object is settled before the loop, so that a '}' after a comma is still
        // refused: in {"a":1,} the next pass insists on a quote.
        if (peek() == '}') {
            ++m_pos;
            return true;
        }
        for (;;) {
            skipSpace();
            if (peek() != '"') return false;
            std::string key;
            if (!parseString(key)) return false;
            skipSpace();
            if (peek() != ':') return false;
            ++m_pos;
            skipSpace();
            RefJson value;
            if (!parseValue(value, depth + 1)) return false;
            out.members.emplace_back(std::move(key), std::move(value));
            skipSpace();
            if (peek() == ',') {
                ++m_pos;
                continue;
            }
            if (peek() != '}') return false;
            ++m_pos;
            return true;
        }
    }

    bool parseArray(RefJson& out, std::size_t depth) {
        if (depth >= kMaxDepth) return false;
        out.kind = RefJson::Kind::Array;
        ++m_pos;
        skipSpace();
        if (peek() == ']') {
            ++m_pos;
            return true;
        }
        for (;;) {
            skipSpace();
            RefJson value;
            // A value must follow each comma, so [1,] fails here when parseValue meets the ']'.
            if (!parseValue(value, depth + 1)) return false;
            out.items.push_back(std::move(value));
            skipSpace();
            if (peek() == ',') {
                ++m_pos;
                continue;
            }
            if (peek() != ']') return false;
            ++m_pos;
            return true;
        }
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    bool parseNumber(RefJson& out) {
        const std::size_t start = m_pos;
        if (!scanNumber(out)) return false;
        // A number that a 64-bit integer cannot hold is read as a double, and one beyond
        // the range of a double is refused (JSON lets a reader limit the range).
        const bool wide = out.kind == RefJson::Kind::Real ||
                          out.magnitude > (out.negative ? UWide{1} << 63 : ~std::uint64_t{0});
        if (!wide) return true;
        // strtod needs a terminated string, which a view into the text is not. 1e400 comes back
        // infinite and is refused, while 1e-400 underflows to a finite result and passes.
        const std::string written(m_text.substr(start, m_pos - start));
        return std::isfinite(std::strtod(written.c_str(), nullptr));
    }

    bool scanNumber(RefJson& out) {
        out.kind = RefJson::Kind::Whole;
        if (peek() == '-') {
            out.negative = true;
            ++m_pos;
        }
        if (!isDigit(peek())) return false;
        // A leading zero stands alone: in 01 the scan stops before the 1, which then fails as an
        // unexpected character, or stays unread after a top-level value under
        // RefTrailing::Ignored.
        if (peek() == '0') {
            ++m_pos;
        } else {
            while (isDigit(peek())) {
                out.magnitude = out.magnitude * 10 + static_cast<unsigned>(peek() - '0');
                if (out.magnitude > kMagnitudeCap) out.magnitude = kMagnitudeCap;
                ++m_pos;
            }
        }
        if (peek() == '.') {
            // A fraction or an exponent makes the number Real whatever its value, so 1.0 and 1e2
            // are not Whole. The magnitude then holds just the digits of the integer part.
            out.kind = RefJson::Kind::Real;
            ++m_pos;
            if (!isDigit(peek())) return false;
            while (isDigit(peek())) ++m_pos;
        }
        if (peek() == 'e' || peek() == 'E') {
            out.kind = RefJson::Kind::Real;
            ++m_pos;
            if (peek() == '+' || peek() == '-') ++m_pos;
            if (!isDigit(peek())) return false;
            while (isDigit(peek())) ++m_pos;
        }
        return true;
    }

    // Does not check `c` itself; parseString has already refused lone surrogates and joined pairs.
    // For U+20AC the three-byte branch gives 0xE0 | 2, 0x80 | 2 and 0x80 | 0x2C, that is E2 82 AC.
    static void appendUtf8(std::string& out, char32_t c) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }

    bool hex4(char32_t& out) {
        out = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = peek();
            int v;
            if (c >= '0' && c <= '9') {
                v = c - '0';
            } else if (c >= 'a' && c <= 'f') {
                v = c - 'a' + 10;
            } else if (c >= 'A' && c <= 'F') {
                v = c - 'A' + 10;
            } else {
                return false;
            }
            out = out * 16 + static_cast<char32_t>(v);
            ++m_pos;
        }
        return true;
    }

    // Starts on the opening quote and, on success, ends just past the closing one. The decoded
    // text is appended to `out`, so callers pass an empty string.
    bool parseString(std::string& out) {
        ++m_pos;
        for (;;) {
            if (atEnd()) return false;
            const auto c = static_cast<unsigned char>(peek());
            if (c == '"') {
                ++m_pos;
                return true;
            }
            if (c < 0x20) return false;
            if (c == '\\') {
                ++m_pos;
                const char e = peek();
                // After a backslash that ends the text this steps one past the end, but the NUL
                // that peek gave falls to the default case, which returns before the position is
                // used again.
                ++m_pos;
                switch (e) {
                    case '"':
                        out += '"';
                        break;
                    case '\\':
                        out += '\\';
                        break;
                    case '/':
                        out += '/';
                        break;
                    case 'b':
                        out += '\b';
                        break;
                    case 'f':
                        out += '\f';
                        break;
                    case 'n':
                        out += '\n';
                        break;
                    case 'r':
                        out += '\r';
                        break;
                    case 't':
                        out += '\t';
                        break;
                    case 'u': {
                        char32_t unit;
                        if (!hex4(unit)) return false;
                        // A low surrogate is valid only as the second half of a pair, which the
                        // next branch reads, so one met first is an error.
                        if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
                        if (unit >= 0xD800 && unit <= 0xDBFF) {
                            char32_t low;
                            if (!literal("\\u") || !hex4(low) || low < 0xDC00 || low > 0xDFFF)
                                return false;
                            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                        }
                        appendUtf8(out, unit);
                        break;
                    }
                    default:
                        return false;
                }
                continue;
            }
            if (c < 0x80) {
                out += static_cast<char>(c);
                ++m_pos;
                continue;
            }
            // The lead byte only proposes a length; isValidUtf8 decides. A stray continuation byte
            // gets 1 and so goes straight to the replacement below.
            std::size_t length = (c & 0xE0) == 0xC0   ? 2
                                 : (c & 0xF0) == 0xE0 ? 3
                                 : (c & 0xF8) == 0xF0 ? 4
                                                      : 1;
            const std::string_view sequence = m_text.substr(m_pos, length);
            if (length > 1 && sequence.size() == length && isValidUtf8(sequence)) {
                out += sequence;
                m_pos += length;
            } else {
                out += "\xEF\xBF\xBD";
                // Stepping over one byte rather than the proposed length keeps the bytes after it
                // in play: for E2 82 and then a quote, each of the two bytes becomes U+FFFD and
                // the quote still closes the string.
                ++m_pos;
            }
        }
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
};

}  // namespace

// Expects min <= 0 <= max, since a negative number is compared with min alone and any other with
// max alone.
bool RefJson::fits(std::int64_t min, std::int64_t max) const {
    if (kind != Kind::Whole) return false;
    if (negative) {
        // Widening before the negation matters for the lowest int64_t, whose magnitude 2^63 does
        // not fit the type itself. "-0" has magnitude 0 and fits even when min is 0.
        return magnitude <= static_cast<fuzz::UWide>(-static_cast<fuzz::Wide>(min));
    }
    return magnitude <= static_cast<fuzz::UWide>(max);
}

std::optional<RefJson> parseRefJson(std::string_view text, RefTrailing trailing) {
    return Reader(text).document(trailing);
}

}  // namespace veltro::fuzz
