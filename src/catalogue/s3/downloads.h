#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <string_view>

#include "base/error.h"

namespace veltro::catalogue {

// How serve answers a download from an object store (--downloads): it streams the object
// through itself, or redirects the player to a presigned address of the object.
enum class Downloads { Stream, Redirect };

// "stream" or "redirect".
std::expected<Downloads, Error> parseDownloads(std::string_view text);

// How long the presigned address of a redirect lasts: what is left of the signed link that
// expires at `linkExpires` (Unix seconds), so the redirect grants no more than the link did;
// at most 7 days, the longest S3 signs for. A link with nothing left is refused.
std::expected<std::chrono::seconds, Error> redirectLifetime(std::int64_t linkExpires,
                                                            std::int64_t now);

}  // namespace veltro::catalogue
