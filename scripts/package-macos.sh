#!/usr/bin/env bash
# Builds Veltro.app on a Mac and makes it self-contained with macdeployqt, then packs it
# into a disk image: build-macos/Veltro-<version>.dmg. Needs the Homebrew packages the
# README lists. Runs on macOS only (iconutil, sips and macdeployqt exist only there).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELTRO_BUILD_DIR:-$root/build-macos}

if [ "$(uname -s)" != Darwin ]; then
  echo "package-macos.sh: this builds the macOS application and runs on macOS only" >&2
  exit 1
fi

brew_prefix() { brew --prefix "$1"; }
qt=$(brew_prefix qt)
# curl and openssl are keg-only: CMake and pkg-config find them only when told where.
prefixes="$qt;$(brew_prefix curl);$(brew_prefix openssl);$(brew_prefix libzip);$(brew_prefix liblzf)"
PKG_CONFIG_PATH="$(brew_prefix curl)/lib/pkgconfig:$(brew_prefix openssl)/lib/pkgconfig:$(brew_prefix libzip)/lib/pkgconfig${PKG_CONFIG_PATH:+:$PKG_CONFIG_PATH}"
export PKG_CONFIG_PATH

# The bundle's icon from the logo: squared first, since the logo is not, then every size
# an .icns carries.
iconset="$build/Veltro.iconset"
mkdir -p "$iconset"
square="$build/logo-square.png"
sips --padToHeightWidth 77 77 "$root/resources/images/ic_logo.png" --out "$square" >/dev/null
for size in 16 32 128 256 512; do
  sips -z "$size" "$size" "$square" --out "$iconset/icon_${size}x${size}.png" >/dev/null
  sips -z $((size * 2)) $((size * 2)) "$square" --out "$iconset/icon_${size}x${size}@2x.png" >/dev/null
done
iconutil -c icns "$iconset" -o "$build/Veltro.icns"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$prefixes" \
  -DVELTRO_MACOS_ICON="$build/Veltro.icns" \
  -DVELTRO_BUILD_BENCHMARKS=OFF
cmake --build "$build" --target veltro veltro-tool --parallel "$(sysctl -n hw.ncpu)"

app="$build/bin/Veltro.app"
version=$(sed -n 's/^project(veltro VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
# Copies Qt's frameworks, plugins and the web engine's helper process into the bundle.
"$qt/bin/macdeployqt" "$app" -always-overwrite -dmg
mv "$build/bin/Veltro.dmg" "$build/Veltro-$version.dmg"
echo "$build/Veltro-$version.dmg"
