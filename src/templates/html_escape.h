#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace veltro::templates {

// Appends text with & < > " ' written as &amp; &lt; &gt; &quot; &#39;, so it reads as
// literal text both between tags and inside quoted attribute values.
void appendEscaped(std::string& out, std::string_view text);
std::string htmlEscape(std::string_view text);

// Appends a number in decimal.
void appendDecimal(std::string& out, std::int64_t value);

}  // namespace veltro::templates
