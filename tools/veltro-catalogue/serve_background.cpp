/*
 * Checks the flags for the work that runs beside the server's answers, then starts that work.
 * checkServeBackgroundFlags has to pass first: startServeBackground parses the same flags again
 * but no longer reports their errors. The object it returns owns the sync worker and the pipe
 * watch, and stop ends its hold on both.
 */
#include "serve_background.h"

#include <unistd.h>

#include <cerrno>

#include "catalogue/sync/personal_setup.h"
#include "settings.h"
#include "sync_settings.h"
#include "util/logger.h"

namespace veltro::catalogue::tool {
namespace {

// Zero is a valid answer and means no sync, so callers must tell it from nullopt, which stands for
// a negative or unreadable number.
std::optional<std::int64_t> syncMinutes(const Arguments& args) {
    auto number =
        parseInteger(setting(args, "--sync-minutes", "VELTRO_CATALOGUE_SYNC_MINUTES", "360"));
    if (!number || *number < 0) return std::nullopt;
    return number;
}

// Returns -1 when the flag is absent and nullopt when its value is bad. Negative values are
// refused, so -1 cannot come from the operator, and the upper bound of 1048576 keeps the cast to
// int exact.
std::optional<int> parentPipe(const Arguments& args) {
    auto given = args.value("--parent-pipe");
    if (!given) return -1;
    auto number = parseInteger(*given);
    if (!number || *number < 0 || *number > 1 << 20) return std::nullopt;
    return static_cast<int>(*number);
}

}  // namespace

std::expected<void, ServeBackgroundError> checkServeBackgroundFlags(const Arguments& args) {
    if (!syncMinutes(args))
        return std::unexpected(
            ServeBackgroundError{"--sync-minutes wants a number of minutes (0: no sync)", true});
    if (!parentPipe(args))
        return std::unexpected(ServeBackgroundError{"--parent-pipe wants a file descriptor", true});
    if (auto settings = syncSettings(args); !settings)
        return std::unexpected(ServeBackgroundError{settings.error(), true});
    return {};
}

// Also covers the early returns of startServeBackground: destroying a std::thread that is still
// joinable would end the process, and stop detaches it first.
ServeBackground::~ServeBackground() { stop(); }

void ServeBackground::stop() {
    if (m_worker) m_worker->stop();
    // The watch ends at the pipe's end-of-file, which may never come when serving stopped
    // for another reason; the process is ending then, and the thread with it.
    if (m_pipeWatch.joinable()) m_pipeWatch.detach();
}

std::expected<std::unique_ptr<ServeBackground>, std::string> startServeBackground(
    const Arguments& args, std::function<void()> stopServing) {
    // Plain new, because the constructor is private and only this friend can call it;
    // std::make_unique could not.
    std::unique_ptr<ServeBackground> background(new ServeBackground());
    const bool personal = args.has("--personal");
    // Done on the calling thread and before the others start, so a failure here is returned to
    // serve while nothing is running yet.
    if (personal) {
        auto store = openStore(args);
        if (!store) return std::unexpected(store.error().text());
        auto first = preparePersonalCatalogue(*store, systemClock());
        if (!first) return std::unexpected(first.error().text());
        if (*first) {
            log::info(
                "veltro-catalogue: a personal catalogue: made its categories and took "
                "the starting list's sources");
        }
    }

    if (const int fd = parentPipe(args).value_or(-1); fd >= 0) {
        background->m_pipeWatch = std::thread([fd, stopServing] {
            char buffer[64];
            for (;;) {
                const ssize_t got = ::read(fd, buffer, sizeof buffer);
                // What the pipe carries is thrown away, and a read interrupted by a signal is
                // tried again. End-of-file or another read error leaves the loop and stops the
                // serving.
                if (got > 0 || (got < 0 && errno == EINTR)) continue;
                break;
            }
            log::info("veltro-catalogue: the program that started it is gone; stopping");
            stopServing();
        });
    }

    const std::int64_t minutes = syncMinutes(args).value_or(0);
    if (minutes > 0) {
        auto settings = syncSettings(args);
        auto files = openFiles(args);
        if (!files) return std::unexpected(files.error().text());
        // The worker runs this after the function has returned, so the lambda holds its own copies
        // of the arguments and settings. The files and the gate are in shared pointers, which
        // keeps the lambda copyable, and the one gate serves each run in turn.
        background->m_worker = std::make_unique<SyncWorker>(
            [args, settings = *settings, files = std::shared_ptr<const Files>(std::move(*files)),
             gate = std::make_shared<sources::HostGate>()](const std::function<bool()>& stop) {
                auto report = runSync(args, *files, settings, *gate, stop);
                // A failed sync is only logged; the server goes on answering.
                if (!report) log::error("sync: {}", report.error().text());
            },
            std::chrono::minutes(minutes));
    }
    return background;
}

}  // namespace veltro::catalogue::tool
