/*
 * Turns address text into one canonical spelling and uses it to decide which address a request
 * counts under. Both public functions rely on canonical(), so different spellings of one address
 * compare equal as plain strings.
 */
#include "catalogue/front/client_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>
#include <optional>

namespace veltro::catalogue {
namespace {

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Drops surrounding blanks, brackets and a port. A port without brackets is recognised only when
// there is exactly one colon and also a dot; text with several colons is taken as a bare IPv6
// address.
std::optional<std::string> canonical(std::string_view text) {
    text = trimmed(text);
    if (text.starts_with('[')) {
        // "[v6]" or "[v6]:port"
        const auto close = text.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        const std::string_view after = text.substr(close + 1);
        if (!after.empty() && !after.starts_with(':')) return std::nullopt;
        text = text.substr(1, close - 1);
    } else if (text.find(':') != std::string_view::npos && text.find(':') == text.rfind(':') &&
               text.find('.') != std::string_view::npos) {
        text = text.substr(0, text.find(':'));  // "v4:port"
    }
    const std::string copy(text);
    in_addr v4{};
    in6_addr v6{};
    char out[INET6_ADDRSTRLEN] = {};
    if (inet_pton(AF_INET, copy.c_str(), &v4) == 1) {
        inet_ntop(AF_INET, &v4, out, sizeof out);
        return std::string(out);
    }
    if (inet_pton(AF_INET6, copy.c_str(), &v6) == 1) {
        if (IN6_IS_ADDR_V4MAPPED(&v6)) {
            // The last four of the sixteen bytes hold the IPv4 address.
            std::memcpy(&v4, v6.s6_addr + 12, 4);
            inet_ntop(AF_INET, &v4, out, sizeof out);
        } else {
            inet_ntop(AF_INET6, &v6, out, sizeof out);
        }
        return std::string(out);
    }
    return std::nullopt;
}

}  // namespace

std::expected<std::string, Error> parseAddress(std::string_view text) {
    auto address = canonical(text);
    // canonical() forgives surrounding blanks, but here they are an error.
    if (!address || trimmed(text) != text || text.empty()) {
        return std::unexpected(Error("\"" + std::string(text) + "\" is not an IP address"));
    }
    return *address;
}

std::string clientAddress(std::string_view peer, std::string_view trustedProxy,
                          std::string_view forwardedFor) {
    const auto from = canonical(peer);
    const std::string answer = from ? *from : std::string(peer);
    const auto proxy = canonical(trustedProxy);
    // An empty or unreadable `trustedProxy` has no canonical form, so the header is then ignored.
    if (!from || !proxy || *from != *proxy) return answer;
    std::string_view rest = forwardedFor;
    // Walks from the right. With proxy P, the list "X, A, P" skips P and answers A without looking
    // at X; a list of nothing but P falls back to the peer.
    while (!trimmed(rest).empty()) {
        const auto comma = rest.rfind(',');
        const std::string_view entry =
            comma == std::string_view::npos ? rest : rest.substr(comma + 1);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(0, comma);
        if (trimmed(entry).empty()) continue;
        const auto address = canonical(entry);
        // An unreadable entry ends the search, because skipping it would reach entries further
        // left that the client may have written.
        if (!address) return answer;
        if (*address != *proxy) return *address;
    }
    return answer;
}

}  // namespace veltro::catalogue
