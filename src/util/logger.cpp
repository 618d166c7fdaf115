#include "util/logger.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>

#include "util/log_file.h"
#include "util/log_text.h"
#include "util/write_all.h"

namespace veltro::log {
namespace {

std::mutex& sinkMutex() {
    static std::mutex m;
    return m;
}

Sink& currentSink() {
    static Sink s;
    return s;
}

std::optional<RotatingLogFile>& currentFile() {
    static std::optional<RotatingLogFile> f;
    return f;
}

std::string timestamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char buffer[32];
    const std::size_t n = std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
    return fmt::format("{}.{:03d}", std::string_view(buffer, n), millis);
}

void write(Level level, std::string_view message) {
    std::lock_guard lock(sinkMutex());
    if (currentSink()) {
        currentSink()(level, message);
        return;
    }
    // One write per line keeps lines from several threads whole; escaping the message's
    // controls keeps it one line, whatever text from outside it carries.
    const std::string line =
        fmt::format("{} [{}] {}\n", timestamp(), levelName(level), escapeControls(message));
    // Best effort: there is nowhere left to report a failure to write the log.
    (void)writeAll(STDERR_FILENO, line);
    if (currentFile()) currentFile()->write(line);
}

}  // namespace

std::expected<void, Error> alsoWriteToFile(const std::string& path, LogFileLimits limits) {
    auto file = RotatingLogFile::open(path, limits);
    if (!file) return std::unexpected(std::move(file.error()));
    std::lock_guard lock(sinkMutex());
    currentFile() = std::move(*file);
    return {};
}

void stopWritingFile() {
    std::lock_guard lock(sinkMutex());
    currentFile().reset();
}

std::string_view levelName(Level level) {
    switch (level) {
        case Level::Info:
            return "info";
        case Level::Error:
            return "error";
        case Level::Fatal:
            return "fatal";
    }
    return "info";
}

void info(std::string_view message) { write(Level::Info, message); }
void error(std::string_view message) { write(Level::Error, message); }

void fatal(std::string_view message) {
    write(Level::Fatal, message);
    // Other threads may still run: skip static destructors, but keep what was printed.
    std::fflush(stdout);
    std::_Exit(1);
}

void setSink(Sink sink) {
    std::lock_guard lock(sinkMutex());
    currentSink() = std::move(sink);
}

}  // namespace veltro::log
