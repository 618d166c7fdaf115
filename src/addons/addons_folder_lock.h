#pragma once

#include <expected>
#include <memory>
#include <string>

#include "base/error.h"
#include "base/stop_request.h"
#include "util/unique_fd.h"

namespace veltro {

// The lock that every writer of an AddOns folder holds while it writes: updates, installs,
// deletions and the repair of interrupted extractions, in this process and in every other
// (the window, veltro-tool). It is a flock on a file of ours in the folder, so a killed
// holder lets go with its last descriptor. The holder removes the file when it lets go; a
// taker that finds its file gone or replaced (the folder was deleted and made again) takes
// the new one, so two holders never lock different files of one name.
//
// A thread that holds the lock may take it again (the window takes it before its own list
// lock, and the transaction below takes it once more): the inner handle owns nothing. A
// handle is let go on the thread that took it.
class AddonsFolderLock {
  public:
    static constexpr std::string_view kFileName = ".veltro-lock";

    // Takes the lock, waiting while another writer holds it; the wait is logged at info
    // level when it begins and when it ends. Fails when the folder is missing or the file
    // cannot be made, and at a stop request (stoppedError), before or during the wait.
    static std::expected<AddonsFolderLock, Error> acquire(const std::string& addonsDir);
    // The same without waiting: an error also when another writer holds it (isBusy).
    static std::expected<AddonsFolderLock, Error> tryAcquire(const std::string& addonsDir);
    // Whether tryAcquire failed only because the lock was held.
    static bool isBusy(const Error& error);

    AddonsFolderLock(AddonsFolderLock&&) noexcept = default;
    AddonsFolderLock& operator=(AddonsFolderLock&&) = delete;
    ~AddonsFolderLock();

  private:
    AddonsFolderLock(std::string path, UniqueFd fd);
    static std::expected<AddonsFolderLock, Error> take(const std::string& addonsDir, bool wait);
    std::string m_path;
    UniqueFd m_fd;
    // A writer in progress: the process ends only after it lets go (RunningWork).
    std::unique_ptr<RunningWork> m_work;
};

}  // namespace veltro
