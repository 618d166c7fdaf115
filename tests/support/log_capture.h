#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "util/logger.h"

namespace veltro::test {

// Collects the log's entries while it lives, instead of standard error; any thread may log.
class LogCapture {
  public:
    using Entry = std::pair<log::Level, std::string>;

    LogCapture() {
        log::setSink([this](log::Level level, std::string_view message) {
            std::lock_guard lock(m_mutex);
            m_entries.emplace_back(level, std::string(message));
            m_logged.notify_all();
        });
    }
    ~LogCapture() { log::setSink({}); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Each entry's level and message, in the order they were logged.
    std::vector<Entry> entries() {
        std::lock_guard lock(m_mutex);
        return m_entries;
    }

    // Each entry as "<level> <message>".
    std::vector<std::string> lines() {
        std::vector<std::string> out;
        for (const auto& [level, message] : entries())
            out.push_back(std::string(log::levelName(level)) + " " + message);
        return out;
    }

    // The messages alone.
    std::vector<std::string> messages() {
        std::vector<std::string> out;
        for (auto& [level, message] : entries()) out.push_back(std::move(message));
        return out;
    }

    // The messages logged at `level`.
    std::vector<std::string> messages(log::Level level) {
        std::vector<std::string> out;
        for (auto& [at, message] : entries())
            if (at == level) out.push_back(std::move(message));
        return out;
    }

    // Waits until a message that contains `part` has been logged, by any thread; false when
    // none came within `limit` (the test then fails rather than hangs).
    bool waitFor(std::string_view part, std::chrono::seconds limit = std::chrono::seconds(30)) {
        std::unique_lock lock(m_mutex);
        return m_logged.wait_for(lock, limit, [&] {
            for (const auto& entry : m_entries)
                if (entry.second.find(part) != std::string::npos) return true;
            return false;
        });
    }

  private:
    std::condition_variable m_logged;
    std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

}  // namespace veltro::test
