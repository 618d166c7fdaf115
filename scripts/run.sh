#!/usr/bin/env bash
# Builds the program and starts it against veltro-catalogue filled from the sample
# catalogue, a copy of the sample game folder and a demo home folder (all under build/demo).
# Without a display it runs headless under Xvfb and saves a screenshot of the window.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh"
bin="$root/build/bin"
demo="$root/build/demo"
port=${VELTRO_DEMO_PORT:-8717}

if [ ! -d "$demo/game" ]; then
  mkdir -p "$demo/home" "$demo/tmp"
  cp -r "$root/samples/game" "$demo/game"
  app="$demo/game/_classic_/wow.app"
  printf '{"user_name":"","token":"","local_exe_path":"%s","server":""}' "$app" >"$demo/home/ferrule_config"
  chmod 600 "$demo/home/ferrule_config"
fi

# The catalogue service on a SQLite database of its own, filled from the sample catalogue (again
# at each start, so changes to the samples show; accounts keep their passwords).
export VELTRO_CATALOGUE_DATABASE="sqlite:$demo/catalogue/catalogue.db"
export VELTRO_CATALOGUE_FILES="file:$demo/catalogue/files"
mkdir -p "$demo/catalogue"
"$bin/veltro-catalogue" import-samples "$root/samples/catalogue" >/dev/null
"$bin/veltro-catalogue" serve --listen "127.0.0.1:$port" >"$demo/catalogue.log" 2>&1 &
catalogue=$!
trap 'kill $catalogue 2>/dev/null || true' EXIT
echo "catalogue service on http://127.0.0.1:$port/ (log: $demo/catalogue.log)"

export HOME="$demo/home" TMPDIR="$demo/tmp" VELTRO_SERVICE_URL="http://127.0.0.1:$port/"
# The demo's snapshots and log stay in the demo home, whatever the desktop sets.
export XDG_DATA_HOME="$HOME/.local/share" XDG_STATE_HOME="$HOME/.local/state"
# The engine's sandbox refuses to run as root; anyone else keeps it.
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$bin/veltro"
fi

debug_port=$((port + 1))
echo "no display: running headless under Xvfb; the window's picture goes to $demo/veltro.png"
QTWEBENGINE_REMOTE_DEBUGGING="127.0.0.1:$debug_port" xvfb-run -a "$bin/veltro" 2>"$demo/veltro.log" &
program=$!
trap 'kill $program $catalogue 2>/dev/null || true' EXIT
node "$root/scripts/screenshot.mjs" "$debug_port" "$demo/veltro.png" && echo "saved $demo/veltro.png"
echo "the program runs headless (log: $demo/veltro.log); press Ctrl-C to stop it"
wait $program
