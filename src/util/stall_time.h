#pragma once

#include <chrono>

namespace veltro {

// How long a transfer may go without moving a byte before it is given up: long enough for
// a slow server to answer, short enough that a dead one does not hold the caller for good.
inline constexpr std::chrono::seconds kStallTime{60};

}  // namespace veltro
