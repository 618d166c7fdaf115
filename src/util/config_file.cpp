#include "util/config_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <optional>
#include <string>

#include "base/error.h"
#include "model/config_json.h"
#include "util/logger.h"
#include "util/unique_fd.h"
#include "util/write_all.h"

namespace veltro {
namespace {

constexpr const char* kFileName = "ferrule_config";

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

}  // namespace

const ConfigFileCalls kSystemConfigFileCalls = {systemWrite, systemFsync, systemRename};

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
    std::string temporary = path.string() + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);  // creates it with mode 0600
    if (fd < 0) log::info(Error::fromErrno("create", path.string() + ".XXXXXX", errno).text());

    const std::string text = encodeConfig(config);
    Config logged = config;
    logged.Token.clear();
    log::info("saveLocalConfig " + encodeConfig(logged));
    if (fd < 0) return;

    std::optional<Error> failure;
    if (!writeAll(fd, text, calls.write)) {
        failure = Error::fromErrno("write", temporary, errno);
    } else if (calls.fsync(fd) != 0) {
        failure = Error::fromErrno("flush", temporary, errno);
    }
    if (::close(fd) != 0 && !failure) failure = Error::fromErrno("close", temporary, errno);
    if (!failure && calls.rename(temporary.c_str(), path.c_str()) != 0) {
        failure = Error::fromErrno("rename", temporary, errno);
    }
    if (failure) {
        log::info(failure->text());
        ::unlink(temporary.c_str());
        return;
    }
    syncFolder(path.parent_path());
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
    readConfigFile(m_path(), m_config);
}

void ConfigHolder::saveLocalConfig() {
    std::lock_guard lock(m_mutex);
    writeConfigFile(m_path(), m_config, m_calls);
}

}  // namespace veltro
