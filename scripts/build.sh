#!/usr/bin/env bash
# Builds the project into build/ (or the folder given as VELTRO_BUILD_DIR).
# Extra arguments go to CMake's configure step, e.g. -DVELTRO_SANITIZE=address,undefined.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELTRO_BUILD_DIR:-$root/build}

# A caller that has just checked the dependencies (the test script) says so.
[ -n "${VELTRO_DEPS_CHECKED:-}" ] || "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${VELTRO_BUILD_TYPE:-RelWithDebInfo}" "$@" >/dev/null
cmake --build "$build" --parallel "$(nproc)"
