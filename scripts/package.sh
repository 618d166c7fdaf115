#!/usr/bin/env bash
# Builds the Debian package of the program into build/package/ (or the folder given as
# VELTRO_BUILD_DIR, then its package/): veltro_<version>_<arch>.deb. Prints its path.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELTRO_BUILD_DIR:-$root/build}

VELTRO_BUILD_DIR="$build" "$root/scripts/build.sh" "$@" >&2
(cd "$build" && cpack -G DEB >&2)
version=$(sed -n 's/^project(veltro VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
echo "$build/package/veltro_${version}_$(dpkg --print-architecture).deb"
