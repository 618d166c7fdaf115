#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace veltro::catalogue {

// Where the catalogue keeps its archives and covers, named by the SHA-256 of their bytes: a
// folder (FileStore, "file:PATH") or an S3-compatible object store (S3FileStore,
// "s3://BUCKET[/PREFIX]"). A stored name always holds the whole file. What add, the sample
// import and serve need of either.
class Files {
  public:
    virtual ~Files() = default;

    struct Stored {
        std::string sha256;
        std::int64_t size = 0;
    };
    // Takes each piece of a file's bytes as it is read; false stops the reading.
    using Sink = std::function<bool(std::string_view)>;

    // Copies `source` into the store (streamed); an existing file of the same digest stays.
    virtual std::expected<Stored, Error> putFile(const std::filesystem::path& source) const = 0;
    virtual std::expected<Stored, Error> putBytes(std::string_view bytes) const = 0;

    // The file's size; empty when there is no such file (or `sha256` is not a digest).
    virtual std::expected<std::optional<std::int64_t>, Error> sizeOf(
        std::string_view sha256) const = 0;
    // Streams `length` bytes of the file from `offset` to `sink`.
    virtual std::expected<void, Error> readRange(std::string_view sha256, std::int64_t offset,
                                                 std::int64_t length, const Sink& sink) const = 0;
    // An address that a player fetches the file from directly until `validFor` after `now`;
    // empty when the store has none (a folder is read only through serve).
    virtual std::expected<std::optional<std::string>, Error> directUrl(
        std::string_view sha256, std::chrono::seconds validFor,
        std::chrono::system_clock::time_point now) const = 0;
};

}  // namespace veltro::catalogue
