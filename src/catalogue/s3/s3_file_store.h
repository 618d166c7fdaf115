#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "catalogue/files/files.h"
#include "catalogue/s3/object_client.h"
#include "catalogue/s3/settings.h"

namespace veltro::catalogue {

// The catalogue's files in an S3-compatible object store ("s3://BUCKET[/PREFIX]"), named by
// the SHA-256 of their bytes as in the folder store: object PREFIX/ab/abcdef... for digest
// abcdef.... An object store makes an upload visible only once it is whole, so a stored name
// always holds the whole file, and a record written after putFile returns points at a file
// that exists. Several instances may write the same file at once: the bytes are the same.
class S3FileStore final : public Files {
  public:
    // The location from `url`, the endpoint, region and credentials from `environment`
    // (s3::Settings says which variables).
    static std::expected<S3FileStore, Error> open(std::string_view url,
                                                  const s3::Environment& environment);

    // Reads the file for its digest, then uploads it unless an object of that name and size is
    // there already.
    std::expected<Stored, Error> putFile(const std::filesystem::path& source) const override;
    std::expected<Stored, Error> putBytes(std::string_view bytes) const override;
    std::expected<std::optional<std::int64_t>, Error> sizeOf(
        std::string_view sha256) const override;
    std::expected<void, Error> readRange(std::string_view sha256, std::int64_t offset,
                                         std::int64_t length, const Sink& sink) const override;
    // A presigned address of the object.
    std::expected<std::optional<std::string>, Error> directUrl(
        std::string_view sha256, std::chrono::seconds validFor,
        std::chrono::system_clock::time_point now) const override;

    std::expected<bool, Error> has(std::string_view sha256) const;
    // Size and the store's ETag; empty when there is no such file.
    std::expected<std::optional<s3::ObjectInfo>, Error> info(std::string_view sha256) const;
    // Streams the file, or a range of it, to `sink`.
    std::expected<s3::GetResult, Error> read(
        std::string_view sha256, const s3::Sink& sink,
        std::optional<s3::ByteRange> range = std::nullopt) const;
    // An address that a player's client fetches directly from the store for `validFor`.
    std::expected<std::string, Error> presignedUrl(
        std::string_view sha256, std::chrono::seconds validFor,
        std::chrono::system_clock::time_point now = std::chrono::system_clock::now()) const;

    // The object's name below the prefix: "ab/abcdef...".
    static std::string nameOf(std::string_view sha256);
    const s3::ObjectClient& client() const { return m_client; }

  private:
    explicit S3FileStore(s3::ObjectClient client) : m_client(std::move(client)) {}

    s3::ObjectClient m_client;
};

}  // namespace veltro::catalogue
