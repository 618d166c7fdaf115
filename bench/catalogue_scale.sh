#!/usr/bin/env bash
# Several veltro-catalogue instances behind nginx on one PostgreSQL database and s3rver: the
# full run (1 and 3 instances, 2,000 add-ons, 15 s a figure). CI runs the same script's short
# form from scripts/test.sh. Prints one line per figure and `N passed, M failed`.
#   bench/catalogue_scale.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
cd "$root/tests/e2e"
VELTRO_BIN_DIR="$build/bin" exec node ../scale/catalogue_scale.mjs --full
