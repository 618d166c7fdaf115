/*
 * Fetches an archive to disk, then reads it back from there to compare its MD5 with the one the
 * source published. A failed download is returned before the file is opened, and a release without
 * an MD5 is accepted as downloaded.
 */
#include "catalogue/sources/release_download.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>

#include "util/unique_fd.h"

namespace veltro::catalogue::sources {
namespace {

// Lets unique_ptr free the digest context on every return path of fileMd5.
struct DigestDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// Only A to F need lowering, as the text is a hex digest.
std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace

std::expected<std::string, Error> fileMd5(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return std::unexpected(Error::fromErrno("open", path, errno));
    const std::unique_ptr<EVP_MD_CTX, DigestDeleter> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1) {
        return std::unexpected(Error::pathError("md5", path, "cannot start the digest"));
    }
    // Reading in pieces of 64 KiB keeps memory use the same whatever the archive's size.
    std::array<unsigned char, 64 * 1024> buffer{};
    while (true) {
        const ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
        // A signal interrupted the read before any byte arrived; try again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::unexpected(Error::fromErrno("read", path, errno));
        if (got == 0) break;
        EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(got));
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest.data(), &length);
    std::string hex;
    // Two digits for each byte, with a leading zero: 10 gives "0a", and MD5's 16 bytes give 32
    // digits.
    for (unsigned int i = 0; i < length; ++i) hex += fmt::format("{:02x}", digest[i]);
    return hex;
}

std::expected<void, Error> downloadRelease(const NewRelease& release, SourceFetcher& fetcher,
                                           const std::string& path, std::uint64_t maxBytes) {
    if (auto downloaded = fetcher.download(release.downloadUrl, path, maxBytes); !downloaded) {
        return downloaded;
    }
    if (release.md5.empty()) return {};
    auto md5 = fileMd5(path);
    if (!md5) return std::unexpected(md5.error());
    // fileMd5 writes lower case, so an upper-case digest from the source must be lowered or equal
    // digests would differ.
    if (*md5 != lowered(release.md5)) {
        return std::unexpected(Error(fmt::format("{}: the archive's MD5 is {}, the source says {}",
                                                 release.downloadUrl, *md5, release.md5)));
    }
    return {};
}

}  // namespace veltro::catalogue::sources
