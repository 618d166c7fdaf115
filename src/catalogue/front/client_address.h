#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "base/error.h"

namespace veltro::catalogue {

// An IP address (v4 or v6, optionally in brackets) in its canonical text; an IPv4-mapped
// IPv6 address (what a dual-stack socket reports) is written as IPv4. For --trusted-proxy.
std::expected<std::string, Error> parseAddress(std::string_view text);

// The player's address for a request that came from `peer`. Behind a reverse proxy every
// connection comes from the proxy, so the throttle of failed logins would count all players
// as one; when `peer` is `trustedProxy` the address is taken from X-Forwarded-For instead.
// Each proxy appends the address it saw to that list, so only its right end is known to be
// true: the answer is the right-most entry that is not the proxy itself. Anything a client
// wrote further left is ignored. A request from anywhere else, with no list, or whose entry is
// not an address, keeps its peer. Several X-Forwarded-For headers are passed joined by ','.
std::string clientAddress(std::string_view peer, std::string_view trustedProxy,
                          std::string_view forwardedFor);

}  // namespace veltro::catalogue
