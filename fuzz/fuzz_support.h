#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <source_location>
#include <string>
#include <string_view>

// The entry point every target defines; libFuzzer calls it, and so does the replay main.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace veltro::fuzz {

// Wide enough to hold any 64-bit magnitude and its overflow; an extension GCC and clang share.
__extension__ typedef __int128 Wide;
__extension__ typedef unsigned __int128 UWide;

// A broken invariant ends the process like a crash, so that libFuzzer keeps the input and
// a replay fails on it.
inline void check(bool holds, std::string_view what,
                  std::source_location where = std::source_location::current()) {
    if (holds) return;
    std::fprintf(stderr, "%s:%u: invariant broken: %.*s\n", where.file_name(),
                 static_cast<unsigned>(where.line()), static_cast<int>(what.size()), what.data());
    std::abort();
}

// Hands out an input's bytes in pieces; past the end every piece is empty or zero, so a
// target never has to reject a short input.
class ByteSource {
  public:
    ByteSource(const std::uint8_t* data, std::size_t size)
        : m_text(reinterpret_cast<const char*>(data), size) {}

    bool empty() const { return m_text.empty(); }
    std::uint8_t byte() {
        if (m_text.empty()) return 0;
        const auto b = static_cast<std::uint8_t>(m_text.front());
        m_text.remove_prefix(1);
        return b;
    }
    // Up to `count` bytes.
    std::string_view bytes(std::size_t count) {
        const std::string_view out = m_text.substr(0, count);
        m_text.remove_prefix(out.size());
        return out;
    }
    // A piece whose length (up to 255) is given by the next byte.
    std::string_view piece() { return bytes(byte()); }
    std::string_view rest() { return bytes(m_text.size()); }

  private:
    std::string_view m_text;
};

// Strict UTF-8 validity (no overlong forms, surrogates or values above U+10FFFF), written
// here again so that a target does not check a reader with the reader's own helper.
inline bool isValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        std::size_t length = 0;
        char32_t c = 0, min = 0;
        if (b < 0x80) {
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            length = 2, c = b & 0x1Fu, min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            length = 3, c = b & 0x0Fu, min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            length = 4, c = b & 0x07u, min = 0x10000;
        } else {
            return false;
        }
        if (i + length > s.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto n = static_cast<unsigned char>(s[i + k]);
            if ((n & 0xC0) != 0x80) return false;
            c = (c << 6) | (n & 0x3Fu);
        }
        if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

// `s` with each byte that does not belong to a valid UTF-8 sequence replaced by U+FFFD.
inline std::string replaceInvalidUtf8(std::string_view s) {
    std::string out;
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t length = 1;
        const auto b = static_cast<unsigned char>(s[i]);
        if (b >= 0x80) {
            length = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
            if (length == 0 || !isValidUtf8(s.substr(i, length)) || i + length > s.size()) {
                out += "\xEF\xBF\xBD";
                ++i;
                continue;
            }
        }
        out.append(s.substr(i, length));
        i += length;
    }
    return out;
}

}  // namespace veltro::fuzz
