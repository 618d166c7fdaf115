/*
 * Shortens addresses by plain text search, without validating them; urlForLog cuts the query from
 * what withoutUserPart returns.
 */
#include "util/url_for_log.h"

namespace veltro {

std::string withoutUserPart(std::string_view url) {
    std::size_t authority = url.find("://");
    authority = authority == std::string_view::npos ? 0 : authority + 3;
    std::string out(url.substr(0, authority));
    std::string_view rest = url.substr(authority);
    const std::size_t authorityEnd = rest.find_first_of("/?#");
    // The last @ before the first /, ? or # ends the user part: a@b@h/x@y becomes h/x@y.
    const std::size_t at = rest.substr(0, authorityEnd).rfind('@');
    if (at != std::string_view::npos) rest.remove_prefix(at + 1);
    return out.append(rest);
}

std::string urlForLog(std::string_view url) {
    std::string out = withoutUserPart(url);
    const std::size_t scheme = out.find("://");
    const std::size_t query = out.find_first_of("?#", scheme == std::string::npos ? 0 : scheme + 3);
    // Either sign gives the same marker: h/f#k becomes h/f?...
    if (query != std::string::npos) out.replace(query, std::string::npos, "?...");
    return out;
}

}  // namespace veltro
