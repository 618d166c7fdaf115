#pragma once

#include <string>
#include <string_view>

namespace veltro {

// Whether < > & and U+2028 U+2029 are written as \u escapes, so that the text can stand
// inside HTML and script source as it is.
enum class HtmlChars { Kept, Escaped };

// Appends `text` as a JSON string literal: `"` `\` with a backslash, \n \r \t, other
// control bytes as \u00xx, valid UTF-8 as it is and each byte that is not valid UTF-8 as
// \ufffd, so that the result is always readable JSON.
void appendJsonString(std::string& out, std::string_view text, HtmlChars html);

}  // namespace veltro
