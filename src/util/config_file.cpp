#include "util/config_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "model/config_json.h"
#include "util/logger.h"
#include "util/unique_fd.h"
#include "util/write_all.h"

namespace veltro {
namespace {

constexpr const char* kFileName = "ferrule_config";

// mkostemp's pattern: the six X become letters and digits.
constexpr const char* kTemporarySuffix = ".XXXXXX";

int systemCreateTemporary(char* pattern) {
    return ::mkostemp(pattern, O_CLOEXEC);  // creates it with mode 0600
}
ssize_t systemWrite(int fd, const void* data, std::size_t size) { return ::write(fd, data, size); }
int systemFsync(int fd) { return ::fsync(fd); }
int systemRename(const char* from, const char* to) { return std::rename(from, to); }

// Makes the rename itself durable; a failure here loses nothing already written.
void syncFolder(const std::filesystem::path& folder) {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

std::expected<std::string, Error> readAll(int fd, const std::string& path) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            return text;
        } else if (errno != EINTR) {
            return std::unexpected(Error::fromErrno("read", path, errno));
        }
    }
}

// Writes `text` to the temporary file `fd`, flushes it to disk and renames it over `path`;
// closes `fd` on every path.
std::optional<Error> writeThroughTemporary(int fd, const std::string& temporary,
                                           const std::filesystem::path& path, std::string_view text,
                                           const ConfigFileCalls& calls) {
    UniqueFd file(fd);
    if (!writeAll(file.get(), text, calls.write)) {
        return Error::fromErrno("write", temporary, errno);
    }
    if (calls.fsync(file.get()) != 0) return Error::fromErrno("flush", temporary, errno);
    if (file.close() != 0) return Error::fromErrno("close", temporary, errno);
    if (calls.rename(temporary.c_str(), path.c_str()) != 0) {
        return Error::fromErrno("rename", temporary, errno);
    }
    return std::nullopt;
}

// A folder that we may not write to can still hold a file that we may write: then the
// save overwrites the file itself. A crash in the middle may leave it cut short, which
// is still better than a change that lives only until the program ends.
std::optional<Error> writeInPlace(const std::filesystem::path& path, std::string_view text,
                                  const ConfigFileCalls& calls) {
    const std::string name = path.string();
    // A link is not followed, as the rename would replace it rather than write through it;
    // O_NONBLOCK keeps a FIFO in the file's place from holding up the save.
    UniqueFd file(::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) return Error::fromErrno("open", name, errno);
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) return Error::fromErrno("open", name, errno);
    if (!S_ISREG(status.st_mode)) return Error::pathError("open", name, "not a regular file");
    // The token is for the owner's eyes only, as in a file that the save creates.
    if (::fchmod(file.get(), 0600) != 0) return Error::fromErrno("chmod", name, errno);
    if (::ftruncate(file.get(), 0) != 0) return Error::fromErrno("truncate", name, errno);
    if (!writeAll(file.get(), text, calls.write)) return Error::fromErrno("write", name, errno);
    if (calls.fsync(file.get()) != 0) return Error::fromErrno("flush", name, errno);
    if (file.close() != 0) return Error::fromErrno("close", name, errno);
    return std::nullopt;
}

// The name of a temporary file that a save of `fileName` makes: the name, a dot, and the
// six letters or digits that mkostemp puts in place of the X.
bool isSaveTemporaryName(std::string_view name, std::string_view fileName) {
    const std::size_t suffix = std::string_view(kTemporarySuffix).size();
    if (name.size() != fileName.size() + suffix || !name.starts_with(fileName) ||
        name[fileName.size()] != '.') {
        return false;
    }
    for (const char c : name.substr(fileName.size() + 1)) {
        const bool alnum =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum) return false;
    }
    return true;
}

}  // namespace

const ConfigFileCalls kSystemConfigFileCalls = {systemCreateTemporary, systemWrite, systemFsync,
                                                systemRename};

std::filesystem::path localConfigPath() {
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') return kFileName;
    return std::filesystem::path(home) / kFileName;
}

void readConfigFile(const std::filesystem::path& path, Config& config) {
    // Plain system calls rather than a stream: a stream throws when the path is a folder or
    // the disk fails, and the program must run on with the empty record instead.
    // O_NONBLOCK keeps a FIFO in the file's place from holding up the start.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) return;
    const auto text = readAll(fd.get(), path.string());
    if (!text) {
        log::info(text.error().text());
        return;
    }
    log::info(path.string());
    decodeConfig(*text, config);
}

void writeConfigFile(const std::filesystem::path& path, const Config& config,
                     const ConfigFileCalls& calls) {
    // The temporary file lives beside the target so that the rename stays on one file system.
    std::string temporary = path.string() + kTemporarySuffix;
    const int fd = calls.createTemporary(temporary.data());
    const int createErrno = errno;
    // Only a folder that we may not write to is worth the fallback: otherwise writing in
    // place would fail as well (no such folder) or risk cutting the old file short (a
    // full disk).
    const bool inPlace = fd < 0 && (createErrno == EACCES || createErrno == EPERM);
    const Error createError =
        Error::fromErrno("create", path.string() + kTemporarySuffix, createErrno);
    if (fd < 0 && !inPlace) log::info(createError.text());

    const std::string text = encodeConfig(config);
    Config logged = config;
    logged.Token.clear();
    log::info("saveLocalConfig " + encodeConfig(logged));
    if (inPlace) {
        if (auto failure = writeInPlace(path, text, calls)) {
            log::info(createError.text());
            log::info(failure->text());
        }
        return;
    }
    if (fd < 0) return;
    if (auto failure = writeThroughTemporary(fd, temporary, path, text, calls)) {
        log::info(failure->text());
        ::unlink(temporary.c_str());
        return;
    }
    syncFolder(path.parent_path());
}

void removeSaveLeftovers(const std::filesystem::path& path) {
    const std::string fileName = path.filename().string();
    const std::filesystem::path folder = path.parent_path();
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return;  // no folder, no leftovers; reading will tell the rest
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (!isSaveTemporaryName(entry->d_name, fileName)) continue;
        struct stat status {};
        // Only files: a folder or a link of that name is none of the save's doing.
        if (::fstatat(dirFd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(status.st_mode)) {
            continue;
        }
        if (::unlinkat(dirFd, entry->d_name, 0) != 0) {
            log::info(Error::fromErrno("remove", (folder / entry->d_name).string(), errno).text());
        }
    }
    ::closedir(dir);
}

ConfigHolder::ConfigHolder(std::function<std::filesystem::path()> path,
                           const ConfigFileCalls& calls)
    : m_path(std::move(path)), m_calls(calls) {}

Config ConfigHolder::get() const {
    std::lock_guard lock(m_mutex);
    return m_config;
}

void ConfigHolder::update(const std::function<void(Config&)>& change) {
    std::lock_guard lock(m_mutex);
    change(m_config);
}

void ConfigHolder::updateAndSave(const std::function<void(Config&)>& change) {
    std::lock_guard lock(m_mutex);
    change(m_config);
    writeConfigFile(m_path(), m_config, m_calls);
}

void ConfigHolder::loadLocalConfig() {
    std::lock_guard lock(m_mutex);
    const std::filesystem::path path = m_path();
    removeSaveLeftovers(path);
    readConfigFile(path, m_config);
}

void ConfigHolder::saveLocalConfig() {
    std::lock_guard lock(m_mutex);
    writeConfigFile(m_path(), m_config, m_calls);
}

}  // namespace veltro
