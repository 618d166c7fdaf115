/*
 * Helpers that turn a path into a route pattern, a request into its client's address and a text
 * into a number.
 */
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

std::string clientOf(const Service& service, const httplib::Request& req) {
    std::string forwarded;
    const std::size_t count = req.get_header_value_count("X-Forwarded-For");
    for (std::size_t i = 0; i < count; ++i) {
        // The header may come more than once: values "a" and "b" are joined in order into one
        // list, "a,b".
        if (i > 0) forwarded += ',';
        forwarded += req.get_header_value("X-Forwarded-For", i);
    }
    return service.clientOf(req.remote_addr, forwarded);
}

std::optional<std::int64_t> parseInteger(std::string_view text) {
    std::int64_t value = 0;
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    // from_chars takes no leading "+", hence the strip above. "12x" stops early and a value beyond
    // 64 bits sets `ec`; both give nullopt.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace veltro::catalogue
