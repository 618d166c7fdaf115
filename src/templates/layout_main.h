#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

namespace veltro::templates {

// The main view: the whole document with its regions, fixed texts and scripts. The
// caption is its only variable part and is written escaped.
std::string MainUI(std::string_view caption);
// The same text appended to out.
void WriteMainUI(std::string& out, std::string_view caption);
// The same text written to a stream.
void StreamMainUI(std::ostream& out, std::string_view caption);

}  // namespace veltro::templates
