#pragma once

#include <filesystem>
#include <functional>
#include <mutex>

#include "model/config.h"
#include "util/write_all.h"

namespace veltro {

// "ferrule_config" in the home folder (HOME); the bare name, resolved against the
// working folder, when HOME is unset or empty.
std::filesystem::path localConfigPath();

// The system calls of a save, replaceable so that tests can make one of them fail.
struct ConfigFileCalls {
    // mkostemp(3) with O_CLOEXEC: fills in the pattern's trailing "XXXXXX".
    int (*createTemporary)(char* pattern);
    WriteCall write;
    int (*fsync)(int fd);
    int (*rename)(const char* from, const char* to);
};
extern const ConfigFileCalls kSystemConfigFileCalls;

// Reads the file into `config` by the lenient reading rules. A file that cannot be
// opened leaves `config` as it is and is not reported; one that opens but cannot be read
// (a folder, an I/O error) leaves it too and the error is logged; otherwise the path is
// logged. Never throws.
void readConfigFile(const std::filesystem::path& path, Config& config);

// Removes the temporary files that saves of `path` killed before their rename left beside
// it (they hold the token): regular files named like `path` plus "." and six letters or
// digits, nothing else. A failure to remove one is logged.
void removeSaveLeftovers(const std::filesystem::path& path);

// Saves `config`: logs "saveLocalConfig " and the record's JSON with the token emptied,
// then writes a temporary file beside `path` (mode 0600), flushes it to disk and renames
// it over `path`, so a crash or a full disk leaves the old file whole. When the folder
// may not be written to but the file may, the file is rewritten in place instead (mode
// made 0600, flushed). Failures are logged at info level.
void writeConfigFile(const std::filesystem::path& path, const Config& config,
                     const ConfigFileCalls& calls = kSystemConfigFileCalls);

// The program-wide configuration: every read, change and save of it is serialised, and
// a save holds the lock from encoding until the file is in place, so it always writes
// one consistent record.
class ConfigHolder {
  public:
    // `path` is asked at every load and save.
    explicit ConfigHolder(std::function<std::filesystem::path()> path = localConfigPath,
                          const ConfigFileCalls& calls = kSystemConfigFileCalls);

    Config get() const;
    // Applies `change` to the record under the lock.
    void update(const std::function<void(Config&)>& change);
    // Applies `change` and saves the result, without letting another change in between.
    void updateAndSave(const std::function<void(Config&)>& change);

    // Removes the leftovers of interrupted saves, then reads the file into the record.
    void loadLocalConfig();
    // Writes the record to the file.
    void saveLocalConfig();

  private:
    mutable std::mutex m_mutex;
    Config m_config;
    std::function<std::filesystem::path()> m_path;
    ConfigFileCalls m_calls;
};

}  // namespace veltro
