#!/usr/bin/env bash
# Builds the Debian package, checks it, the desktop entry and the AppStream metadata with
# Debian's tools, unpacks it into a temporary root and starts the unpacked program headless
# against the local catalogue service from the build.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${VELTRO_BUILD_DIR:-$root/build}

deb=$(VELTRO_BUILD_DIR="$build" "$root/scripts/package.sh")
[ -f "$deb" ] || { echo "no package at $deb"; exit 1; }
echo "package: $(basename "$deb")"

echo "-- lintian (errors fail, warnings are shown)"
# Root runs lintian's checks too; it only refuses to without this.
lintian --allow-root --fail-on error --tag-display-limit 0 "$deb"

unpacked=$(mktemp -d "${TMPDIR:-/tmp}/veltro-package-XXXXXX")
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"

echo "-- desktop entry and AppStream metadata"
desktop-file-validate "$unpacked/usr/share/applications/veltro.desktop"
appstreamcli validate --no-net "$unpacked/usr/share/metainfo/org.veltro.Veltro.metainfo.xml"
for size in 16 32 48 64 128 256; do
    icon="$unpacked/usr/share/icons/hicolor/${size}x${size}/apps/veltro.png"
    [ -f "$icon" ] || { echo "missing icon $icon"; exit 1; }
done

echo "-- nothing points back into the build"
for program in veltro veltro-tool; do
    if readelf -d "$unpacked/usr/bin/$program" | grep -Eq 'R(UN)?PATH'; then
        echo "$program keeps a library search path"; exit 1
    fi
done

echo "-- the unpacked program, headless"
# The engine's sandbox refuses to start as root; anyone else keeps it.
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
(cd "$unpacked" && VELTRO_BIN_DIR="$unpacked/usr/bin" VELTRO_SERVICE_BIN_DIR="$build/bin" \
    QT_QPA_PLATFORM=offscreen node --test "$root/tests/package/unpacked.test.js")
