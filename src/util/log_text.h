#pragma once

#include <string>
#include <string_view>

namespace veltro::log {

// Makes a message safe to write as one log line, so that text from outside (a service's
// category name, a file name) cannot start a line of its own or drive the terminal:
// - line feed, carriage return and tab become \n, \r and \t;
// - other control characters below 0x20 and DEL become \xHH (two lower-case hex digits);
// - the C1 controls U+0080 to U+009F and the separators U+2028 and U+2029, which some
//   viewers take as line breaks, become \uHHHH;
// - each byte that is not part of valid UTF-8 becomes \xHH, so the line stays valid UTF-8
//   and still shows the byte;
// - everything else, Chinese text and backslashes included, stays as it is.
std::string escapeControls(std::string_view message);

}  // namespace veltro::log
