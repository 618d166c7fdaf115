/*
 * Decides whether a base URL names this machine and, if so, gives the host and port to listen on.
 * The URL is taken apart as text, first the scheme, then the authority, its host and its port, and
 * a piece that does not fit ends in nullopt. Host names are not looked up, so a name that merely
 * resolves to a loopback address is turned down.
 */
#include "service/loopback_address.h"

#include <algorithm>

#include "util/decimal.h"

namespace veltro {
namespace {

bool isLoopbackIpv4(std::string_view host) {
    // Four decimal parts, the first 127: the whole 127.0.0.0/8 block is loopback.
    int parts = 0;
    std::size_t at = 0;
    // With "<=" a trailing dot still yields an empty last part, so "127.0.0.1." is refused; after
    // the last part `at` is size + 1 and the loop ends.
    while (at <= host.size()) {
        const std::size_t end = std::min(host.find('.', at), host.size());
        const std::string_view part = host.substr(at, end - at);
        if (part.empty() || part.size() > 3 ||
            !std::ranges::all_of(part, [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        const auto value = parseDecimal(part);
        if (!value || *value > 255) return false;
        if (parts == 0 && *value != 127) return false;
        ++parts;
        at = end + 1;
    }
    return parts == 4;
}

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace

std::optional<std::string> loopbackListenAddress(std::string_view baseUrl) {
    constexpr std::string_view kScheme = "http://";
    if (lowered(baseUrl.substr(0, kScheme.size())) != kScheme) return std::nullopt;
    std::string_view authority = baseUrl.substr(kScheme.size());
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (authority.find('@') != std::string_view::npos) return std::nullopt;
    std::string_view host;
    std::string_view port;
    // An IPv6 host contains colons itself, so the port is looked for after the closing bracket.
    if (authority.starts_with("[")) {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = authority.substr(0, close + 1);
        const std::string_view rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (!rest.starts_with(":")) return std::nullopt;
            port = rest.substr(1);
        }
    } else {
        const std::size_t colon = authority.find(':');
        host = authority.substr(0, colon);
        if (colon != std::string_view::npos) port = authority.substr(colon + 1);
    }
    std::int64_t portNumber = 80;
    if (!port.empty()) {
        const auto parsed = parseDecimal(port);
        if (!parsed || *parsed <= 0 || *parsed > 65535 || port.front() == '+' ||
            port.front() == '-')
            return std::nullopt;
        portNumber = *parsed;
    }
    const std::string name = lowered(host);
    std::string listenHost;
    if (name == "localhost" || isLoopbackIpv4(name)) {
        listenHost = name == "localhost" ? "127.0.0.1" : name;
    } else if (name == "[::1]" || name == "[0:0:0:0:0:0:0:1]") {
        listenHost = "[::1]";
    } else {
        return std::nullopt;
    }
    return listenHost + ":" + std::to_string(portNumber);
}

}  // namespace veltro
