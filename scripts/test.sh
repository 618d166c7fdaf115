#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs every test suite:
# the unit tests normally and under ASan+UBSan, the concurrency tests under TSan (the
# program's own layers included; the engine tests run in the normal build only, since
# Chromium's code is not built for the sanitizers), the core layers' unit tests built with
# clang and libc++, then the end-to-end tests and the Debian package's checks.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

"$root/scripts/install-deps.sh"
export VELTRO_DEPS_CHECKED=1

echo "== build and unit tests"
VELTRO_BUILD_DIR="$root/build" "$root/scripts/build.sh" -DVELTRO_WARNINGS_AS_ERRORS=ON
ctest --test-dir "$root/build" --output-on-failure -j "$jobs" -L unit

echo "== engine tests (real pages, headless)"
# The engine's sandbox refuses to start as root; anyone else keeps it.
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
ctest --test-dir "$root/build" --output-on-failure -j "$jobs" -L gui

echo "== unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
VELTRO_BUILD_DIR="$root/build-asan" VELTRO_BUILD_TYPE=Debug "$root/scripts/build.sh" \
    -DVELTRO_WARNINGS_AS_ERRORS=ON -DVELTRO_SANITIZE=address,undefined -DVELTRO_BUILD_BENCHMARKS=OFF
ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs" -L unit

echo "== fuzzing pass (every fuzz target for 30 s, in parallel, when clang-16 is there)"
# The corpus replays already ran above (label fuzz, part of unit); this looks for new
# failures. Anything found lands in fuzz/crashes/ and fails the run; the kept corpus is
# left as it is.
if command -v clang++-16 >/dev/null; then
    VELTRO_FUZZ_MERGE=0 "$root/scripts/fuzz.sh" 30
else
    echo "clang++-16 is missing: fuzzing pass skipped"
fi

echo "== concurrency tests under ThreadSanitizer"
VELTRO_BUILD_DIR="$root/build-tsan" VELTRO_BUILD_TYPE=Debug "$root/scripts/build.sh" \
    -DVELTRO_WARNINGS_AS_ERRORS=ON -DVELTRO_SANITIZE=thread -DVELTRO_BUILD_BENCHMARKS=OFF
ctest --test-dir "$root/build-tsan" --output-on-failure -j "$jobs" -L concurrency --no-tests=ignore

echo "== core layers and their unit tests with clang and libc++"
# The toolchain family of macOS: the layers below the window (and the command-line tools) are
# built with clang-16 against libc++, warnings as errors. Qt, Google Benchmark and Debian's
# compiled cpp-httplib exist for libstdc++ only, so the window, the benchmarks, the local
# catalogue service and the tests that serve HTTP are not part of this build.
VELTRO_BUILD_DIR="$root/build-clang" VELTRO_BUILD_TYPE=Debug "$root/scripts/build.sh" \
    -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 -DVELTRO_LIBCXX=ON \
    -DVELTRO_BUILD_GUI=OFF -DVELTRO_BUILD_BENCHMARKS=OFF -DVELTRO_WARNINGS_AS_ERRORS=ON
ctest --test-dir "$root/build-clang" --output-on-failure -j "$jobs" -L unit

echo "== end-to-end tests (the real program, headless, against the local catalogue service)"
# Each file starts the real program and its engine; half the cores keeps the waits of a
# loaded machine well inside the tests' limits.
(cd "$root/tests/e2e" && VELTRO_BIN_DIR="$root/build/bin" QT_QPA_PLATFORM=offscreen \
    node --test --test-concurrency=$(((jobs + 1) / 2)) tests/)

echo "== the catalogue killed at spread moments during add, logins and downloads"
node "$root/tests/faults/catalogue_kill.mjs" "$root/build/bin" 100

echo "== several catalogue instances behind nginx (short form)"
# PostgreSQL, s3rver, nginx and 2 instances on loopback, a few seconds a figure.
(cd "$root/tests/e2e" && VELTRO_BIN_DIR="$root/build/bin" node ../scale/catalogue_scale.mjs --short)

echo "== Debian package (built, checked, unpacked and started headless)"
"$root/tests/package/check.sh"

echo "== all tests passed"
