#!/usr/bin/env bash
# Builds the Debian package, checks it, the desktop entry and the AppStream metadata with
# Debian's tools, checks its icons, manual pages and copyright file, unpacks it into a
# temporary root and starts the unpacked program headless against the local catalogue
# service from the build.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${VELTRO_BUILD_DIR:-$root/build}

deb=$(VELTRO_BUILD_DIR="$build" "$root/scripts/package.sh")
[ -f "$deb" ] || { echo "no package at $deb"; exit 1; }
echo "package: $(basename "$deb")"

echo "-- lintian --pedantic (errors, warnings and the tags below fail; the rest is shown)"
# Root runs lintian's checks too; it only refuses to without this.
report=$(lintian --allow-root --pedantic --display-info --tag-display-limit 0 "$deb") || {
    echo "$report"; echo "lintian failed"; exit 1; }
[ -z "$report" ] || echo "$report"
if grep -E '^[EW]: ' <<<"$report" >/dev/null; then echo "lintian reports errors or warnings"; exit 1; fi
# Informational tags that still say the package lacks something it should have.
for tag in no-manual-page hardening-no-bindnow hardening-no-fortify-functions hardening-no-relro \
           hardening-no-pie binary-without-manpage; do
    if grep -E "^[A-Z]: veltro[^ ]*: $tag( |$)" <<<"$report" >/dev/null; then
        echo "lintian: $tag"; exit 1
    fi
done

unpacked=$(mktemp -d "${TMPDIR:-/tmp}/veltro-package-XXXXXX")
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"

echo "-- desktop entry (desktop-file-validate prints nothing)"
desktop=$(desktop-file-validate "$unpacked/usr/share/applications/veltro.desktop" 2>&1) || {
    echo "$desktop"; exit 1; }
[ -z "$desktop" ] || { echo "$desktop"; exit 1; }

echo "-- AppStream metadata (appstreamcli validate --pedantic: no warning, no pedantic note)"
# Offline: the screenshot's address is checked for its form, not fetched.
metainfo=$(appstreamcli validate --pedantic --no-net --no-color \
    "$unpacked/usr/share/metainfo/org.veltro.veltro.metainfo.xml" 2>&1) || {
    echo "$metainfo"; exit 1; }
echo "$metainfo"
if grep -E '^[EWP]: ' <<<"$metainfo" >/dev/null; then echo "appstreamcli has remarks"; exit 1; fi
grep -q '<screenshot ' "$unpacked/usr/share/metainfo/org.veltro.veltro.metainfo.xml" || {
    echo "the AppStream metadata has no screenshot"; exit 1; }

echo "-- icons: the logo's drawing and the sizes rendered from it"
[ -f "$unpacked/usr/share/icons/hicolor/scalable/apps/veltro.svg" ] || {
    echo "missing the scalable icon"; exit 1; }
for size in 16 32 48 64 128 256; do
    icon="$unpacked/usr/share/icons/hicolor/${size}x${size}/apps/veltro.png"
    [ -f "$icon" ] || { echo "missing icon $icon"; exit 1; }
    file "$icon" | grep -q "PNG image data, $size x $size," || {
        echo "$icon is not $size x $size: $(file -b "$icon")"; exit 1; }
done

echo "-- manual pages, compressed, one per program"
for program in veltro veltro-tool; do
    page="$unpacked/usr/share/man/man1/$program.1.gz"
    [ -f "$page" ] || { echo "missing manual page $page"; exit 1; }
    gzip -t "$page" || { echo "$page is not gzip-compressed"; exit 1; }
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || { echo "$page: $warnings"; exit 1; }
done
# Every command veltro-tool lists is described in its manual page.
tool_page=$(MANWIDTH=200 man -l "$unpacked/usr/share/man/man1/veltro-tool.1.gz" 2>/dev/null)
for command in $("$unpacked/usr/bin/veltro-tool" --help | sed -n 's/^  \([a-z][a-z-]*\) .*/\1/p'); do
    grep -Eq "^ +$command( |$)" <<<"$tool_page" || {
        echo "veltro-tool's manual page lacks the command $command"; exit 1; }
done

echo "-- copyright: every third-party work compiled or packed in"
copyright="$unpacked/usr/share/doc/veltro/copyright"
for work in "DOMPurify" "Unicode, Inc." "nlohmann/json" "Niels Lohmann" "{fmt}" "Victor Zverovich"; do
    grep -qF "$work" "$copyright" || { echo "the copyright file does not name $work"; exit 1; }
done
for license in "Expat" "Expat with embedded exception" "Apache-2.0 or MPL-2.0" "Unicode-3.0"; do
    grep -qxF "License: $license" "$copyright" || {
        echo "the copyright file lacks the licence $license"; exit 1; }
done

echo "-- nothing points back into the build"
for program in veltro veltro-tool; do
    if readelf -d "$unpacked/usr/bin/$program" | grep -Eq 'R(UN)?PATH'; then
        echo "$program keeps a library search path"; exit 1
    fi
done

echo "-- the catalogue service's package"
service_deb="$(dirname "$deb")/$(basename "$deb" | sed 's/^veltro_/veltro-catalogue_/')"
[ -f "$service_deb" ] || { echo "no package at $service_deb"; exit 1; }
report=$(lintian --allow-root --pedantic --display-info --tag-display-limit 0 "$service_deb") || {
    echo "$report"; echo "lintian failed"; exit 1; }
[ -z "$report" ] || echo "$report"
if grep -E '^[EW]: ' <<<"$report" >/dev/null; then echo "lintian reports errors or warnings"; exit 1; fi
for tag in no-manual-page hardening-no-bindnow hardening-no-fortify-functions hardening-no-relro \
           hardening-no-pie binary-without-manpage; do
    if grep -E "^[A-Z]: veltro-catalogue: $tag( |$)" <<<"$report" >/dev/null; then
        echo "lintian: $tag"; exit 1
    fi
done
service_root="$unpacked/catalogue"
mkdir -p "$service_root"
dpkg-deb -x "$service_deb" "$service_root"
for file in usr/bin/veltro-catalogue usr/share/man/man1/veltro-catalogue.1.gz \
            usr/lib/systemd/system/veltro-catalogue.service etc/default/veltro-catalogue \
            usr/share/doc/veltro-catalogue/copyright; do
    [ -f "$service_root/$file" ] || { echo "the catalogue's package lacks /$file"; exit 1; }
done
dpkg-deb -I "$service_deb" conffiles | grep -qx /etc/default/veltro-catalogue || {
    echo "/etc/default/veltro-catalogue is not a conffile"; exit 1; }
"$service_root/usr/bin/veltro-catalogue" --help >/dev/null

echo "-- the unpacked program, headless"
# The engine's sandbox refuses to start as root; anyone else keeps it.
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
(cd "$unpacked" && VELTRO_BIN_DIR="$unpacked/usr/bin" VELTRO_SERVICE_BIN_DIR="$build/bin" \
    QT_QPA_PLATFORM=offscreen node --test "$root/tests/package/unpacked.test.js")
