#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "base/error.h"

namespace veltro::catalogue::s3 {

// Where the catalogue keeps its files in an object store: "s3://BUCKET[/PREFIX]".
struct Location {
    std::string bucket;
    std::string prefix;  // no leading or trailing '/'; empty for the bucket's top

    bool operator==(const Location&) const = default;
    // The object key of `name` below the prefix.
    std::string key(std::string_view name) const;
};

// The bucket is an S3 bucket name (3 to 63 of a-z 0-9 . -, a letter or digit at both ends, no
// ".."); the prefix is '/'-separated names, none empty, "." or "..", without control bytes or
// '\'. A trailing '/' is dropped.
std::expected<Location, Error> parseLocation(std::string_view url);

}  // namespace veltro::catalogue::s3
