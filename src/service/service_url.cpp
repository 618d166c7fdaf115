#include "service/service_url.h"

#include <cstdlib>

namespace veltro {

std::string serviceBaseUrl() {
    const char* fromEnvironment = std::getenv("VELTRO_SERVICE_URL");
    std::string url = fromEnvironment != nullptr && *fromEnvironment != '\0'
                          ? fromEnvironment
                          : VELTRO_DEFAULT_SERVICE_URL;
    // Paths are appended to it, so a base written without the final "/" still works.
    if (!url.ends_with('/')) url += '/';
    return url;
}

std::string endpointUrl(std::string_view baseUrl,
                        std::initializer_list<std::string_view> segments) {
    std::string url(baseUrl);
    bool first = true;
    for (std::string_view segment : segments) {
        if (!first) url += '/';
        first = false;
        url.append(segment);
    }
    return url;
}

}  // namespace veltro
