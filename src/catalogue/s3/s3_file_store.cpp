/*
 * Keeps files under the SHA-256 of their content and reaches them through an object client. A
 * write works out the digest, looks that name up through info, and uploads when the name is absent
 * or its size differs. Lookups, reads and presigned addresses take a digest from the caller and
 * check its form before it becomes part of an object name. At the end, sizeOf, readRange and
 * directUrl fit the Files interface onto info, read and presignedUrl.
 */
#include "catalogue/s3/s3_file_store.h"

#include "catalogue/s3/location.h"
#include "catalogue/s3/sigv4.h"

namespace veltro::catalogue {
namespace {

// Upper-case hex is refused rather than folded, because object names are case-sensitive: "AB..."
// and "ab..." would be two objects for one digest.
bool isDigest(std::string_view text) {
    if (text.size() != 64) return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

Error notDigest(std::string_view text) {
    return Error("files: \"" + std::string(text.substr(0, 80)) +
                 "\" is not a SHA-256 digest (64 lower-case hex digits)");
}

}  // namespace

// The location is parsed before the environment is read, so a bad URL is reported even when the
// credentials are missing too.
std::expected<S3FileStore, Error> S3FileStore::open(std::string_view url,
                                                    const s3::Environment& environment) {
    auto location = s3::parseLocation(url);
    if (!location) return std::unexpected(location.error());
    auto settings = s3::settingsFromEnvironment(environment);
    if (!settings) return std::unexpected(settings.error());
    return S3FileStore(s3::ObjectClient(std::move(*settings), std::move(*location)));
}

std::string S3FileStore::nameOf(std::string_view sha256) {
    return std::string(sha256.substr(0, 2)) + "/" + std::string(sha256);
}

std::expected<S3FileStore::Stored, Error> S3FileStore::putFile(
    const std::filesystem::path& source) const {
    auto sha256 = s3::fileSha256Hex(source);
    if (!sha256) return std::unexpected(sha256.error());
    std::error_code ec;
    const auto size = std::filesystem::file_size(source, ec);
    if (ec) return std::unexpected(Error::fromErrno("stat", source.string(), ec.value()));
    auto there = info(*sha256);
    if (!there) return std::unexpected(there.error());
    // The name already stands for the content, so an equal size is enough to skip the upload. An
    // object of another size is uploaded again under the same name.
    if (*there && (*there)->size == static_cast<std::int64_t>(size))
        return Stored{*sha256, static_cast<std::int64_t>(size)};
    // Handing over the digest spares the client a second read of the file to compute it.
    auto put = m_client.putFile(nameOf(*sha256), source, *sha256);
    if (!put) return std::unexpected(put.error());
    return Stored{*sha256, put->size};
}

std::expected<S3FileStore::Stored, Error> S3FileStore::putBytes(std::string_view bytes) const {
    const std::string sha256 = s3::sha256Hex(bytes);
    const auto size = static_cast<std::int64_t>(bytes.size());
    auto there = info(sha256);
    if (!there) return std::unexpected(there.error());
    if (*there && (*there)->size == size) return Stored{sha256, size};
    auto put = m_client.putBytes(nameOf(sha256), bytes);
    if (!put) return std::unexpected(put.error());
    return Stored{sha256, size};
}

std::expected<bool, Error> S3FileStore::has(std::string_view sha256) const {
    auto found = info(sha256);
    if (!found) return std::unexpected(found.error());
    return found->has_value();
}

// Three outcomes: an error when the text is no digest or the request fails, an empty optional when
// the object is absent, and its details otherwise. Callers must test the outer result before the
// inner one.
std::expected<std::optional<s3::ObjectInfo>, Error> S3FileStore::info(
    std::string_view sha256) const {
    if (!isDigest(sha256)) return std::unexpected(notDigest(sha256));
    return m_client.head(nameOf(sha256));
}

std::expected<s3::GetResult, Error> S3FileStore::read(std::string_view sha256, const s3::Sink& sink,
                                                      std::optional<s3::ByteRange> range) const {
    if (!isDigest(sha256)) return std::unexpected(notDigest(sha256));
    return m_client.get(nameOf(sha256), sink, range);
}

std::expected<std::string, Error> S3FileStore::presignedUrl(
    std::string_view sha256, std::chrono::seconds validFor,
    std::chrono::system_clock::time_point now) const {
    if (!isDigest(sha256)) return std::unexpected(notDigest(sha256));
    return m_client.presignGet(nameOf(sha256), validFor, now);
}

}  // namespace veltro::catalogue

namespace veltro::catalogue {

std::expected<std::optional<std::int64_t>, Error> S3FileStore::sizeOf(
    std::string_view sha256) const {
    // Text that is not a digest can name no stored file, so the answer here is "absent", where
    // info would give an error.
    if (!isDigest(sha256)) return std::nullopt;
    auto found = info(sha256);
    if (!found) return std::unexpected(found.error());
    if (!*found) return std::nullopt;
    return (*found)->size;
}

std::expected<void, Error> S3FileStore::readRange(std::string_view sha256, std::int64_t offset,
                                                  std::int64_t length, const Sink& sink) const {
    // An empty range has to end here, since ByteRange includes both ends and cannot express it:
    // length 0 at offset 5 would become 5..4.
    if (length <= 0) return {};
    auto got = read(sha256, sink, s3::ByteRange{offset, offset + length - 1});
    if (!got) return std::unexpected(got.error());
    // A range that runs past the end is answered short: bytes 90..109 of a 100-byte file give 10
    // of 20. The sink has already taken those bytes, so after this error its output is incomplete.
    if (got->size != length) {
        return std::unexpected(Error("files: " + m_client.describe(nameOf(sha256)) + " answered " +
                                     std::to_string(got->size) + " of " + std::to_string(length) +
                                     " bytes"));
    }
    return {};
}

// The result is an address or an error, never an empty optional. The object is not looked up first
// through info.
std::expected<std::optional<std::string>, Error> S3FileStore::directUrl(
    std::string_view sha256, std::chrono::seconds validFor,
    std::chrono::system_clock::time_point now) const {
    auto url = presignedUrl(sha256, validFor, now);
    if (!url) return std::unexpected(url.error());
    return std::optional<std::string>(std::move(*url));
}

}  // namespace veltro::catalogue
