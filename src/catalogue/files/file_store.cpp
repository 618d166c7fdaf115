/*
 * Stores files under the SHA-256 of their content and reads them back by that name. putFile() and
 * putBytes() write a temporary file below tmp/, sync it and pass it with its digest to commit(),
 * which renames it into place or drops it when the content is already stored. Readers go from
 * digest to path through pathOf(). The store keeps no index, just its root path, so what exists is
 * decided by the file system at each call. open() comes first: it creates tmp/ and clears out what
 * dead writers left there.
 */
#include "catalogue/files/file_store.h"

#include <fcntl.h>
#include <signal.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string>
#include <vector>

#include "catalogue/accounts/secrets.h"
#include "util/unique_fd.h"
#include "util/write_all.h"

namespace veltro::catalogue {
namespace {

namespace fs = std::filesystem;

// The size of one read, 65536 bytes, so memory use does not grow with the file.
constexpr std::size_t kChunk = 1 << 16;

// "4711-ab" gives 4711; a name that does not start with a positive number counts as dead, so
// open() removes it. Zero and below are refused because kill() takes them as process groups.
// Signal 0 only tests for existence, and EPERM means the process exists under another user.
bool processAlive(std::string_view name) {
    // Temporary names start with the writer's process id.
    const auto dash = name.find('-');
    int pid = 0;
    auto [end, ec] = std::from_chars(name.data(), name.data() + std::min(dash, name.size()), pid);
    if (ec != std::errc() || pid <= 0) return false;
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

// `flags` lets the caller open a folder, which can be synced through a read-only descriptor.
std::expected<void, Error> syncPath(const fs::path& path, int flags) {
    UniqueFd fd(::open(path.c_str(), flags | O_CLOEXEC));
    if (fd.get() < 0) return std::unexpected(Error::fromErrno("open", path.string(), errno));
    if (::fsync(fd.get()) != 0)
        return std::unexpected(Error::fromErrno("sync", path.string(), errno));
    return {};
}

}  // namespace

// What follows "file:" is used as the path as it stands, so "file:data/store" is relative to the
// working directory.
std::expected<FileStore, Error> FileStore::open(std::string_view url) {
    if (!url.starts_with("file:") || url.size() == 5) {
        return std::unexpected(
            Error("files: unknown URL \"" + std::string(url) + "\" (expected file:PATH)"));
    }
    fs::path root(std::string(url.substr(5)));
    std::error_code ec;
    fs::create_directories(root / "tmp", ec);
    if (ec) return std::unexpected(Error::fromErrno("create", (root / "tmp").string(), ec.value()));
    // The file of a running process is kept, since it may still be writing it.
    for (const auto& entry : fs::directory_iterator(root / "tmp", ec)) {
        if (!processAlive(entry.path().filename().string())) fs::remove(entry.path(), ec);
    }
    return FileStore(std::move(root));
}

// Builds the path without looking at the disk: a digest starting "ab12" lies in the subfolder "ab"
// under its full name. This spreads the files over many folders.
fs::path FileStore::pathOf(std::string_view sha256) const {
    const std::string name(sha256);
    return m_root / name.substr(0, 2) / name;
}

bool FileStore::has(std::string_view sha256) const {
    std::error_code ec;
    // The length is tested first, so text of another length gives false without a disk lookup.
    return sha256.size() == 64 && fs::is_regular_file(pathOf(sha256), ec);
}

std::expected<std::optional<std::int64_t>, Error> FileStore::sizeOf(std::string_view sha256) const {
    if (!has(sha256)) return std::nullopt;
    std::error_code ec;
    const auto size = fs::file_size(pathOf(sha256), ec);
    if (ec) return std::unexpected(Error::fromErrno("stat", pathOf(sha256).string(), ec.value()));
    return static_cast<std::int64_t>(size);
}

// Reads in pieces of at most kChunk: a length of 150000 is asked for as 65536, 65536 and 18928
// bytes, and a short read just leads to another round. A range reaching past the end fails, but
// only after the sink has received the bytes that exist. A length of 0 opens the file and never
// calls the sink.
std::expected<void, Error> FileStore::readRange(std::string_view sha256, std::int64_t offset,
                                                std::int64_t length, const Sink& sink) const {
    const fs::path path = pathOf(sha256);
    UniqueFd in(sha256.size() == 64 ? ::open(path.c_str(), O_RDONLY | O_CLOEXEC) : -1);
    if (in.get() < 0) return std::unexpected(Error::fromErrno("open", path.string(), errno));
    std::vector<char> buffer(kChunk);
    while (length > 0) {
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(length, kChunk));
        // pread takes the offset with each call, so no seek is needed and a retry after EINTR asks
        // for the same bytes.
        const ssize_t n = ::pread(in.get(), buffer.data(), want, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(Error::fromErrno("read", path.string(), errno));
        if (n == 0) return std::unexpected(Error("files: " + path.string() + " ended early"));
        // A sink that stops early makes the call fail, so success means that the whole range was
        // delivered.
        if (!sink(std::string_view(buffer.data(), static_cast<std::size_t>(n)))) {
            return std::unexpected(Error("files: the reader of " + path.string() + " stopped"));
        }
        offset += n;
        length -= n;
    }
    return {};
}

std::expected<std::optional<std::string>, Error> FileStore::directUrl(
    std::string_view, std::chrono::seconds, std::chrono::system_clock::time_point) const {
    return std::nullopt;
}

// The process id must come first, followed by a dash, because processAlive() reads it back. The
// random part keeps apart the writes of one process.
std::expected<fs::path, Error> FileStore::temporaryPath() const {
    return m_root / "tmp" / (std::to_string(::getpid()) + "-" + randomHex(8));
}

// Takes over the temporary file: it is either renamed or removed. The caller must have synced it
// already, as only the folder is synced here.
std::expected<FileStore::Stored, Error> FileStore::commit(const fs::path& temporary,
                                                          const std::string& sha256,
                                                          std::int64_t size) const {
    std::error_code ec;
    const fs::path target = pathOf(sha256);
    if (has(sha256)) {
        fs::remove(temporary, ec);
        return Stored{sha256, size};
    }
    fs::create_directories(target.parent_path(), ec);
    if (ec)
        return std::unexpected(
            Error::fromErrno("create", target.parent_path().string(), ec.value()));
    // tmp/ and the target share one root, so this is normally a rename within one file system,
    // which is atomic. If another writer stored the same digest after the check above, the rename
    // replaces it with the same bytes.
    fs::rename(temporary, target, ec);
    if (ec) {
        fs::remove(temporary, ec);
        return std::unexpected(Error::fromErrno("rename", target.string(), ec.value()));
    }
    // The folder's entry is synced too, so the name survives a crash with its bytes.
    if (auto synced = syncPath(target.parent_path(), O_RDONLY | O_DIRECTORY); !synced) {
        return std::unexpected(synced.error());
    }
    return Stored{sha256, size};
}

// Hashes and writes the same buffer in one pass, so the digest describes the bytes stored even if
// the source changes during the copy.
std::expected<FileStore::Stored, Error> FileStore::putFile(const fs::path& source) const {
    UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) return std::unexpected(Error::fromErrno("open", source.string(), errno));
    auto temporary = temporaryPath();
    if (!temporary) return std::unexpected(temporary.error());
    // O_EXCL makes a name that already exists an error instead of overwriting another writer's
    // file.
    UniqueFd out(::open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (out.get() < 0)
        return std::unexpected(Error::fromErrno("create", temporary->string(), errno));
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    std::vector<char> buffer(kChunk);
    std::int64_t size = 0;
    std::error_code ec;
    for (;;) {
        const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            fs::remove(*temporary, ec);
            return std::unexpected(Error::fromErrno("read", source.string(), errno));
        }
        if (n == 0) break;
        crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()),
                                  static_cast<unsigned long long>(n));
        if (auto written =
                writeAll(out.get(), std::string_view(buffer.data(), static_cast<std::size_t>(n)));
            !written) {
            fs::remove(*temporary, ec);
            return std::unexpected(Error::fromErrno("write", temporary->string(), errno));
        }
        size += n;
    }
    // The bytes must be on disk before commit() gives them their final name; otherwise a crash
    // could leave a full name on an incomplete file.
    if (::fsync(out.get()) != 0) {
        fs::remove(*temporary, ec);
        return std::unexpected(Error::fromErrno("sync", temporary->string(), errno));
    }
    out.close();
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state, digest);
    return commit(*temporary,
                  toHex(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest)),
                  size);
}

std::expected<FileStore::Stored, Error> FileStore::putBytes(std::string_view bytes) const {
    auto temporary = temporaryPath();
    if (!temporary) return std::unexpected(temporary.error());
    std::error_code ec;
    {
        UniqueFd out(::open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        if (out.get() < 0)
            return std::unexpected(Error::fromErrno("create", temporary->string(), errno));
        if (!writeAll(out.get(), bytes) || ::fsync(out.get()) != 0) {
            // Saved first, because removing the file may change errno.
            const int saved = errno;
            fs::remove(*temporary, ec);
            return std::unexpected(Error::fromErrno("write", temporary->string(), saved));
        }
    }
    // The block above has closed the descriptor by the time the file is renamed.
    return commit(*temporary, sha256Hex(bytes), static_cast<std::int64_t>(bytes.size()));
}

// Gives the same text that putFile() would use as the name of this content, so the two can be
// compared directly.
std::expected<std::string, Error> fileSha256(const fs::path& path) {
    UniqueFd in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) return std::unexpected(Error::fromErrno("open", path.string(), errno));
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    std::vector<char> buffer(kChunk);
    for (;;) {
        const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(Error::fromErrno("read", path.string(), errno));
        if (n == 0) break;
        crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()),
                                  static_cast<unsigned long long>(n));
    }
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state, digest);
    return toHex(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

}  // namespace veltro::catalogue
