/*
 * Reads the download mode from its option text and works out how long a redirect may last.
 */
#include "catalogue/s3/downloads.h"

#include <algorithm>
#include <string>

namespace veltro::catalogue {

std::expected<Downloads, Error> parseDownloads(std::string_view text) {
    if (text == "stream") return Downloads::Stream;
    if (text == "redirect") return Downloads::Redirect;
    return std::unexpected(
        Error("--downloads \"" + std::string(text) + "\": expected stream or redirect"));
}

std::expected<std::chrono::seconds, Error> redirectLifetime(std::int64_t linkExpires,
                                                            std::int64_t now) {
    constexpr std::int64_t kLongest = 7 * 24 * 3600;
    // Equality is refused too, since a lifetime of zero seconds cannot be presigned. With 60
    // seconds left the result is 60; with ten days left it is 604800.
    if (linkExpires <= now) return std::unexpected(Error("download link has expired"));
    return std::chrono::seconds(std::min(linkExpires - now, kLongest));
}

}  // namespace veltro::catalogue
