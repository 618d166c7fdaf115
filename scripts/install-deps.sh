#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test.
# Idempotent: when everything is present it prints nothing and changes nothing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang-format
  libcurl4-openssl-dev libzip-dev liblzf-dev nlohmann-json3-dev libssl-dev
  libspdlog-dev libfmt-dev libcpp-httplib-dev
  # The catalogue service: its embedded database and its password hashing.
  libsqlite3-dev libsodium-dev
  # The catalogue service's PostgreSQL client, and the server its tests start.
  libpq-dev postgresql-15
  libgtest-dev libgmock-dev libbenchmark-dev
  zip unzip curl python3
  qt6-base-dev qt6-webengine-dev qt6-webchannel-dev libgl-dev xvfb xauth fonts-wqy-microhei fonts-noto-cjk
  dbus-daemon python3-gi xdotool
  # The core's build with clang and libc++; GoogleTest from its sources for libc++.
  clang-16 libc++-16-dev libc++abi-16-dev googletest
  # The Debian package (scripts/package.sh) and its checks.
  dpkg-dev lintian desktop-file-utils appstream
  # The catalogue service's load benchmark (bench/catalogue_load.py) and its static floor.
  wrk nginx
  # The package's icons are rendered from the logo's SVG; its manual pages are written in scdoc.
  librsvg2-bin scdoc
  # The catalogue's example front (packaging/catalogue/nginx.conf), checked and run by its test.
  nginx
)

# Node.js runs the end-to-end tests; a machine that already has it keeps its own.
command -v node >/dev/null && command -v npm >/dev/null || packages+=(nodejs npm)

# The fuzz targets' libFuzzer build (scripts/fuzz.sh): clang-16 with its sanitizer and
# libFuzzer runtimes.
packages+=(clang-16 libclang-rt-16-dev)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The end-to-end tests' packages, exactly as the lock file names them.
e2e="$(cd "$(dirname "$0")/.." && pwd)/tests/e2e"
if [ ! -d "$e2e/node_modules" ] || [ "$e2e/package-lock.json" -nt "$e2e/node_modules/.package-lock.json" ]; then
  npm ci --prefix "$e2e" --no-audit --no-fund --loglevel=error >/dev/null
fi
