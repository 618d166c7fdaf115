#include <charconv>

#include "catalogue/http/routes.h"

namespace veltro::catalogue {

std::string exactRoute(std::string_view path) {
    static constexpr std::string_view kSpecial = R"(\^$.|?*+()[]{})";
    std::string pattern;
    for (char ch : path) {
        if (kSpecial.find(ch) != std::string_view::npos) pattern.push_back('\\');
        pattern.push_back(ch);
    }
    return pattern;
}

std::optional<std::int64_t> parseInteger(std::string_view text) {
    std::int64_t value = 0;
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace veltro::catalogue
