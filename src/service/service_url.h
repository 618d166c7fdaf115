#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace veltro {

// The catalogue service's base URL: VELTRO_SERVICE_URL when set and not empty, else the
// compiled-in default; always ending with "/".
std::string serviceBaseUrl();

// The base URL followed by the path segments joined with "/"; no query string.
std::string endpointUrl(std::string_view baseUrl, std::initializer_list<std::string_view> segments);

}  // namespace veltro
