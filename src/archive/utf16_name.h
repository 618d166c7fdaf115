#pragma once

#include <optional>
#include <string>
#include <string_view>

// Item names are kept as UTF-8 by the program and compared as UTF-16 code units by the archive.
namespace veltro::archive {

// The UTF-16 code units of a UTF-8 name; nothing for invalid UTF-8 or a name holding U+0000,
// which could never be an item's name since 0 ends a name in the tree.
std::optional<std::u16string> toUtf16(std::string_view utf8);
// UTF-8 of UTF-16 code units; an unpaired surrogate becomes U+FFFD.
std::string toUtf8(std::u16string_view utf16);

}  // namespace veltro::archive
