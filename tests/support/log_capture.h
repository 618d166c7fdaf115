#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "util/logger.h"

namespace veltro::test {

// Collects the log's lines ("<level> <message>") while it lives, instead of standard error.
class LogCapture {
  public:
    LogCapture() {
        log::setSink([this](log::Level level, std::string_view message) {
            std::lock_guard lock(m_mutex);
            m_lines.push_back(std::string(log::levelName(level)) + " " + std::string(message));
        });
    }
    ~LogCapture() { log::setSink({}); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

  private:
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

}  // namespace veltro::test
