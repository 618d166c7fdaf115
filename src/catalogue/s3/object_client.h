#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "catalogue/s3/location.h"
#include "catalogue/s3/settings.h"

namespace veltro::catalogue::s3 {

struct ObjectInfo {
    std::int64_t size = 0;
    std::string etag;  // as the store sends it, quotes included
};

// Bytes first..last of an object, both included; no last: to its end.
struct ByteRange {
    std::int64_t first = 0;
    std::optional<std::int64_t> last;
};

struct GetResult {
    std::int64_t size = 0;       // bytes in this answer
    std::int64_t totalSize = 0;  // bytes in the whole object
    std::string etag;
    bool partial = false;  // a range was answered
};

// Takes each piece of an object's bytes as it arrives; false stops the transfer.
using Sink = std::function<bool(std::string_view)>;

// Objects below one s3:// location, over HTTP(S) with libcurl. Every request is signed with
// Signature Version 4 by our signer, the body's SHA-256 included, so the store refuses a body
// that changed on the way. A custom endpoint is addressed path-style
// (ENDPOINT/BUCKET/KEY), which every S3-compatible server answers; AWS itself virtual-host
// style (BUCKET.s3.REGION.amazonaws.com), or path-style for a bucket with '.' in its name,
// whose host would not match the certificate.
//
// A client is safe to use from several threads at once: each call takes an idle connection
// from its own pool or opens one. Every failure is one line naming the method, the object
// and the store's code and message; never a credential.
class ObjectClient {
  public:
    ObjectClient(Settings settings, Location location);

    const Location& location() const;
    // "s3://BUCKET/PREFIX/NAME", for messages.
    std::string describe(std::string_view name) const;

    // Uploads the file as object `name`; the object exists whole once this succeeds, never in
    // part. `sha256` is the file's digest in hex when the caller knows it (it is read
    // otherwise).
    std::expected<ObjectInfo, Error> putFile(std::string_view name,
                                             const std::filesystem::path& file,
                                             std::string_view sha256 = {}) const;
    std::expected<ObjectInfo, Error> putBytes(std::string_view name, std::string_view bytes) const;
    // Streams the object (or a range of it) to `sink`.
    std::expected<GetResult, Error> get(std::string_view name, const Sink& sink,
                                        std::optional<ByteRange> range = std::nullopt) const;
    // The object's size and ETag; empty when there is no such object.
    std::expected<std::optional<ObjectInfo>, Error> head(std::string_view name) const;
    std::expected<bool, Error> exists(std::string_view name) const;
    // Removing an object that is not there succeeds, as it does on S3.
    std::expected<void, Error> remove(std::string_view name) const;
    // An address that fetches the object with a plain GET until `validFor` after `now`
    // (1 second to 7 days, S3's bounds).
    std::expected<std::string, Error> presignGet(
        std::string_view name, std::chrono::seconds validFor,
        std::chrono::system_clock::time_point now = std::chrono::system_clock::now()) const;

    struct Shared;

  private:
    std::shared_ptr<Shared> m_shared;
};

// Lower-case hex SHA-256 of a file, read in pieces.
std::expected<std::string, Error> fileSha256Hex(const std::filesystem::path& file);

}  // namespace veltro::catalogue::s3
