#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace veltro {

// The address a service on this machine would listen on for a base URL that names a
// loopback host: "127.0.0.1:8717" for http://127.0.0.1:8717/ or http://localhost:8717/,
// "[::1]:8717" for http://[::1]:8717/ (port 80 when none is given). Nothing for any other
// host, for https (a catalogue on loopback speaks plain HTTP) and for what is not a URL.
std::optional<std::string> loopbackListenAddress(std::string_view baseUrl);

}  // namespace veltro
