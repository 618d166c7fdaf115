#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace veltro::tool {

// How a command shows an add-on's transfer: a bar redrawn in place on a terminal, plain
// lines at the start and the end otherwise, nothing at all with --json.
enum class ProgressStyle { Bar, Lines, Quiet };

// One add-on's progress on standard output. `report` may be called on the download's
// reporter thread while the command's thread waits for the transfer.
class ProgressLine {
  public:
    ProgressLine(ProgressStyle style, std::string name);

    // The line that opens the transfer ("Questie: updating to 30").
    void start(std::string_view what);
    void report(std::int64_t current, std::int64_t total);
    // The line that closes it, in place of the bar.
    void finish(std::string_view outcome);

  private:
    ProgressStyle m_style;
    std::string m_name;
    std::mutex m_mutex;
    int m_shown = -1;  // the percentage last drawn
};

}  // namespace veltro::tool
