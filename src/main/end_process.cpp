/*
 * Flushes stdio itself, since `_Exit` skips the usual exit steps.
 */
#include "main/end_process.h"

#include <cstdio>
#include <cstdlib>

namespace veltro {

void endProcess(int status) {
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace veltro
