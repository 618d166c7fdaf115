#pragma once

#include <string>
#include <string_view>

#include "model/config.h"

namespace veltro {

// The configuration file's text: one compact JSON object with the four keys in field
// order, every value a string, no line end. Strings are escaped so that the text is
// plain ASCII-safe UTF-8 and safe to embed in HTML: `"` `\` with a backslash, \n \r \t,
// other control bytes as \u00xx, < > & and U+2028 U+2029 as \u escapes, and each byte
// that is not valid UTF-8 as \ufffd.
std::string encodeConfig(const Config& config);

// Appends `text` as a JSON string literal with the escaping above.
void appendConfigString(std::string& out, std::string_view text);

// Reads the configuration file's text into `config`, leniently: only the first JSON
// value counts; a text that is empty, malformed or not an object changes nothing; keys
// match exactly, else under case folding, in document order; a value that is not a
// string leaves its field as it was. Failures are not reported.
void decodeConfig(std::string_view text, Config& config);

}  // namespace veltro
