#!/usr/bin/env bash
# Builds the project and shows it at work on the sample game folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh"
bin="$root/build/bin"
addons="$root/samples/game/_classic_/Interface/AddOns"

echo "== add-ons installed in the sample game folder ($addons)"
"$bin/veltro-tool" scan "$addons"
