/*
 * Shows one add-on's transfer on standard output, with the style deciding which methods print.
 * start opens with a plain line, report redraws a bar in place, and finish closes either one; the
 * mutex keeps report and finish from mixing their output.
 */
#include "progress_line.h"

#include <fmt/format.h>

#include <cstdio>

namespace veltro::tool {
namespace {

constexpr int kBarWidth = 30;

}  // namespace

ProgressLine::ProgressLine(ProgressStyle style, std::string name)
    : m_style(style), m_name(std::move(name)) {}

void ProgressLine::start(std::string_view what) {
    if (m_style != ProgressStyle::Lines) return;
    fmt::print("{}: {}\n", m_name, what);
    std::fflush(stdout);
}

void ProgressLine::report(std::int64_t current, std::int64_t total) {
    if (m_style != ProgressStyle::Bar) return;
    std::lock_guard lock(m_mutex);
    // An unknown length shows the bytes so far instead of a share.
    if (total <= 0) {
        fmt::print("\r\033[K{} {} bytes", m_name, current);
        std::fflush(stdout);
        return;
    }
    // 1500 of 4000 bytes gives 37, which fills 11 of the 30 cells; a count past the total stays at
    // 100.
    const int percent = static_cast<int>(std::min<std::int64_t>(100, current * 100 / total));
    // Redraws only when the whole percentage changes; the initial -1 lets 0% be drawn.
    if (percent == m_shown) return;
    m_shown = percent;
    const int filled = percent * kBarWidth / 100;
    fmt::print("\r\033[K{} [{:#<{}}{:<{}}] {:3}%", m_name, "", filled, "", kBarWidth - filled,
               percent);
    std::fflush(stdout);
}

void ProgressLine::finish(std::string_view outcome) {
    if (m_style == ProgressStyle::Quiet) return;
    std::lock_guard lock(m_mutex);
    if (m_style == ProgressStyle::Bar) fmt::print("\r\033[K");
    fmt::print("{}: {}\n", m_name, outcome);
    std::fflush(stdout);
}

}  // namespace veltro::tool
