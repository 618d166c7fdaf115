#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "catalogue/sync/sync_worker.h"
#include "command_line.h"

namespace veltro::catalogue::tool {

// What `serve` runs beside its answers: a personal catalogue's first start (--personal), the
// sync worker (--sync-minutes N, default 360, 0: none; a personal catalogue syncs at once)
// and the watch on the pipe of the program that started it (--parent-pipe FD: end-of-file
// there means that program is gone, and `stopServing` is called).
class ServeBackground {
  public:
    ~ServeBackground();
    // Stops the sync (between two sources) and waits for it.
    void stop();

  private:
    friend std::expected<std::unique_ptr<ServeBackground>, std::string> startServeBackground(
        const Arguments& args, std::function<void()> stopServing);
    ServeBackground() = default;

    std::unique_ptr<SyncWorker> m_worker;
    std::thread m_pipeWatch;
};

// Prepares a personal catalogue and starts the rest. The error is one line; `usage` tells
// whether it is a usage error.
struct ServeBackgroundError {
    std::string text;
    bool usage = false;
};
std::expected<void, ServeBackgroundError> checkServeBackgroundFlags(const Arguments& args);
std::expected<std::unique_ptr<ServeBackground>, std::string> startServeBackground(
    const Arguments& args, std::function<void()> stopServing);

// The flags it reads.
inline constexpr std::string_view kServeBackgroundFlags[] = {"--sync-minutes", "--parent-pipe",
                                                             "--size-limit"};

}  // namespace veltro::catalogue::tool
