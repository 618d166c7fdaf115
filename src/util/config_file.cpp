#include "util/config_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "base/error.h"
#include "model/config_json.h"
#include "util/logger.h"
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

}  // namespace

const ConfigFileCalls kSystemConfigFileCalls = {systemWrite, systemFsync, systemRename};

std::filesystem::path localConfigPath() {
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') return kFileName;
    return std::filesystem::path(home) / kFileName;
}

void readConfigFile(const std::filesystem::path& path, Config& config) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return;
    log::info(path.string());
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    decodeConfig(text, config);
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
