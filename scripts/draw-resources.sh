#!/usr/bin/env bash
# Draws the view's pictures into resources/images and the status-bar icon into resources/icons.
# The results are committed; run this only to change a picture.
#
# Needs ImageMagick 6 (`convert`), a CJK font (Debian `imagemagick fonts-noto-cjk`) and python3.
# These are drawing tools, not build dependencies, so they are not in install-deps.sh.
#
# The look: warm browns with gold, after the colours of css/main.css. Sprite sheets hold four
# frames side by side (normal, hover, pressed, disabled) of the sizes the style sheet shows.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
img="$root/resources/images"
ico="$root/resources/icons"
mkdir -p "$img" "$ico"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

serif="Noto-Serif-CJK-SC-Bold"
sans="Noto-Sans-CJK-SC-Bold"
# Same input, same picture: fixed noise seed, no time stamps in the files.
im() { convert -seed 7 "$@"; }
png() { im "${@:1:$#-1}" -define png:exclude-chunks=date,time -strip "PNG32:${*: -1}"; }

# A textured brown field: a vertical gradient with fine grain and a soft vignette.
field() { # W H TOP BOTTOM OUT
    im -size "$1x$2" gradient:"$3-$4" \
        \( -size "$1x$2" xc:gray50 -attenuate 0.35 +noise Gaussian -blur 0x0.6 -colorspace gray \) \
        -compose softlight -composite \
        \( -size "$1x$2" radial-gradient:'rgba(0,0,0,0)-rgba(0,0,0,0.45)' \) -compose over -composite \
        "$5"
}

# One frame of a plate button: rounded plate with a gradient, a frame line and a label.
# frame W H X Y PW PH RADIUS FILLTOP FILLBOTTOM EDGE LABEL FONT SIZE TEXT SHADOW OUT
frame() {
    local w=$1 h=$2 x=$3 y=$4 pw=$5 ph=$6 r=$7 top=$8 bottom=$9 edge=${10} label=${11} font=${12}
    local size=${13} text=${14} shadow=${15} out=${16}
    im -size "${pw}x${ph}" gradient:"$top-$bottom" \
        \( -size "${pw}x${ph}" xc:none -fill white -draw "roundrectangle 0,0 $((pw - 1)),$((ph - 1)) $r,$r" \) \
        -compose copyopacity -composite \
        -fill none -stroke "$edge" -strokewidth 1 \
        -draw "roundrectangle 0.5,0.5 $((pw - 1)).5,$((ph - 1)).5 $r,$r" \
        -stroke 'rgba(255,240,200,0.35)' -draw "line $((r + 1)),1.5 $((pw - r - 2)),1.5" \
        "$work/plate.png"
    im -size "${w}x${h}" xc:none "$work/plate.png" -geometry "+$x+$y" -compose over -composite \
        -font "$font" -pointsize "$size" -gravity center \
        -fill "$shadow" -annotate "+$((x + pw / 2 - w / 2 + 1))+$((y + ph / 2 - h / 2 + 1))" "$label" \
        -fill "$text" -annotate "+$((x + pw / 2 - w / 2))+$((y + ph / 2 - h / 2))" "$label" \
        "$out"
}

# A sheet of four frames; STYLE picks the colours of each state.
# sheet W H X Y PW PH RADIUS LABEL FONT SIZE STYLE OUT [SHEETWIDTH]
sheet() {
    local w=$1 h=$2 x=$3 y=$4 pw=$5 ph=$6 r=$7 label=$8 font=$9 size=${10} style=${11} out=${12}
    local states
    case "$style" in
    gold) # bronze plate with gold text; hover lights up
        states=("#6b3a1a #3a1c0c #c9923f #f3c777 #1a0a04"
            "#e3ad55 #9a5f22 #ffe1a0 #3a1605 #ffe9b8"
            "#8c5a26 #5a3212 #c9923f #2a1005 #d9a441"
            "#5a4a40 #3a302a #7a6a5e #a89a8e #241c18") ;;
    bright) # gold plate with dark text, for the start button
        states=("#f6cf7a #b8741f #7a4312 #3a1605 #ffe7b0"
            "#ffe29a #d58f2c #8a5217 #2a0e02 #fff2cf"
            "#c98a34 #8e5416 #5a300c #2a0e02 #e7b46a"
            "#8a7a6a #5a4c40 #4a3e34 #2a221c #b0a294") ;;
    red) # small red-brown button
        states=("#a8401c #6e2210 #d4733a #ffe3c0 #3a0e04"
            "#d2582a #8e2e14 #f6a06a #ffffff #4a1206"
            "#7e2e12 #561a0a #b8602c #f0c8a0 #2a0802"
            "#5a4a42 #3e322c #7a6a60 #b0a49a #241c18") ;;
    green) # small update button
        states=("#e0a640 #a4651c #ffd88a #3a1605 #ffe7b0"
            "#ffc75a #c77e22 #fff0c0 #2a0e02 #fff4d8"
            "#b67c28 #7c4a12 #e0a640 #2a0e02 #d9a441"
            "#8a7a6a #5a4c40 #a09080 #2a221c #b0a294") ;;
    link) # text-only links along the left pane's bottom
        states=("none none none #e8b964 #1a0a04"
            "none none none #fff0c8 #6a3a10"
            "none none none #c0873a #1a0a04"
            "none none none #8a7a6e #1a0a04") ;;
    esac
    local files=()
    for k in 0 1 2 3; do
        read -r top bottom edge text shadow <<<"${states[$k]}"
        if [ "$top" = none ]; then
            im -size "${w}x${h}" xc:none -font "$font" -pointsize "$size" -gravity center \
                -fill "$shadow" -annotate +1+1 "$label" -fill "$text" -annotate +0+0 "$label" \
                "$work/f$k.png"
        else
            frame "$w" "$h" "$x" "$y" "$pw" "$ph" "$r" "$top" "$bottom" "$edge" "$label" "$font" \
                "$size" "$text" "$shadow" "$work/f$k.png"
        fi
        files+=("$work/f$k.png")
    done
    png "${files[@]}" +append -background none ${13:+-extent "${13}x$h"} "$out"
}

# ---- backgrounds ----
field 902 96 "#4a2513" "#22100a" "$work/header.png"
im "$work/header.png" \
    \( -size 902x96 radial-gradient:'rgba(255,190,110,0.22)-rgba(255,190,110,0)' -geometry -200-10 \) \
    -compose screen -composite \
    -stroke "#b07a34" -strokewidth 1 -draw "line 0,93.5 902,93.5" \
    -stroke "rgba(255,220,150,0.55)" -draw "line 0,94.5 902,94.5" \
    -stroke "#140804" -draw "line 0,95.5 902,95.5" \
    -quality 90 "$img/00010.jpg"

field 903 424 "#2e160b" "#1c0d06" "$work/container.png"
im "$work/container.png" -quality 90 "$img/00020-902.jpg"

field 902 82 "#22100a" "#3e1f0f" "$work/footer.png"
im "$work/footer.png" \
    -stroke "#140804" -strokewidth 1 -draw "line 0,0.5 902,0.5" \
    -stroke "#b07a34" -draw "line 0,1.5 902,1.5" \
    -stroke "rgba(255,220,150,0.4)" -draw "line 0,2.5 902,2.5" \
    -quality 90 "$img/00013-902.jpg"

# Left pane: a framed panel 280 wide (the pane's width) with its top bar and bottom bar.
png -size 301x404 xc:none \
    -fill "rgba(38,18,9,0.93)" -stroke "#7a4e22" -strokewidth 1 -draw "roundrectangle 0.5,0.5 279.5,403.5 4,4" \
    -stroke none -fill "rgba(92,50,24,0.65)" -draw "rectangle 1,1 279,31" \
    -fill "rgba(60,30,14,0.8)" -draw "rectangle 1,376 279,402" \
    -stroke "#a8722e" -draw "line 1,32.5 279,32.5" -draw "line 1,375.5 279,375.5" \
    -stroke "rgba(255,220,150,0.25)" -draw "line 5,1.5 275,1.5" \
    "$img/00106-301.png"

# Right pane: the same panel; the category bar is its top band.
im "$img/00020-902.jpg" -crop 571x404+300+8 +repage "$work/under.png"
im "$work/under.png" \
    -fill "rgba(38,18,9,0.93)" -stroke "#7a4e22" -strokewidth 1 -draw "roundrectangle 0.5,0.5 570.5,403.5 4,4" \
    -stroke none -fill "rgba(92,50,24,0.65)" -draw "rectangle 1,1 570,33" \
    -stroke "#a8722e" -draw "line 1,34.5 570,34.5" \
    -stroke "rgba(255,220,150,0.25)" -draw "line 5,1.5 566,1.5" \
    -quality 90 "$img/bg_rightwrap.jpg"

# ---- header buttons: 344 x 75, four frames of 86 ----
sheet 86 75 5 12 76 54 6 "主页" "$serif" 20 gold "$img/00073-344.png"
sheet 86 75 5 12 76 54 6 "插件库" "$serif" 18 gold "$img/00076-344.png"
sheet 86 75 5 12 76 54 6 "攻略库" "$serif" 18 gold "$img/00072-344.png"
sheet 86 75 5 12 76 54 6 "资讯" "$serif" 20 gold "$img/00075-344.png"
sheet 86 75 5 12 76 54 6 "论坛" "$serif" 20 gold "$img/00071-344.png"

# ---- start button: 560 x 45, four frames of 140 ----
sheet 140 45 2 2 136 41 8 "启动游戏" "$serif" 22 bright "$img/00015-560.png"

# ---- left pane links: 288 wide, four frames of 72 ----
sheet 72 11 0 0 72 11 0 "插件目录" "$sans" 10 link "$img/00107-288.png"
sheet 72 14 0 0 72 14 0 "一键加群" "$sans" 12 link "$img/00108-288.png"
sheet 72 15 0 0 72 15 0 "插件漫游" "$sans" 12 link "$img/00130-288.png"

# ---- item buttons ----
sheet 54 20 1 1 52 18 3 "删除" "$sans" 11 red "$img/00102-216.png"
sheet 54 20 1 1 52 18 3 "禁用" "$sans" 11 gold "$img/00103-216.png"
# 225 wide: four frames of 56 (the last one 57).
sheet 56 13 0 0 56 13 3 "升级" "$sans" 10 green "$work/update.png" 225
png "$work/update.png" "$img/00105-225.png"

# ---- refresh: 76 x 14, four frames of 19 ----
refresh_frame() { # COLOUR OUT
    im -size 19x14 xc:none -fill none -stroke "$1" -strokewidth 1.8 \
        -draw "arc 4,1.5 15,12.5 -60,230" \
        -stroke none -fill "$1" -draw "polygon 12.2,0.6 17.2,3.4 12.4,6.4" "$2"
}
refresh_frame "#e8b964" "$work/r0.png"
refresh_frame "#fff0c8" "$work/r1.png"
refresh_frame "#b67c28" "$work/r2.png"
refresh_frame "#7a6a5e" "$work/r3.png"
png "$work/r0.png" "$work/r1.png" "$work/r2.png" "$work/r3.png" +append "$img/00012-76.png"

# ---- the pop-up's arrow sheet: 154 x 151; the up arrow at 0,144 is 16 x 7 ----
png -size 154x151 xc:none \
    -fill "#e8b964" -draw "polygon 2,2 12,8 2,14" -draw "polygon 20,2 30,8 20,14" \
    -fill "#fff0c8" -draw "polygon 40,2 50,8 40,14" \
    -fill "#c9923f" -draw "polygon 2,24 16,32 2,40" -fill "#954618" -draw "polygon 24,24 38,32 24,40" \
    -fill "#954618" -stroke "#aa640c" -strokewidth 1 -draw "polygon 0.5,150.5 8,144 15.5,150.5" \
    -stroke none -fill "#954618" -draw "rectangle 1,150 14,150" \
    "$img/right_pngs.png"

# ---- caption buttons: 48 x 48 ----
png -size 48x48 xc:none -fill "rgba(255,200,120,0.14)" -draw "circle 24,24 24,3" \
    -stroke "#f0c36a" -strokewidth 5 -draw "line 15,15 33,33" -draw "line 33,15 15,33" \
    "$img/icon-close.png"
png -size 48x48 xc:none -fill "rgba(255,200,120,0.14)" -draw "circle 24,24 24,3" \
    -stroke "#f0c36a" -strokewidth 5 -draw "line 14,26 34,26" \
    "$img/icon-minimize.png"

# ---- the logo: 77 x 73 ----
png -size 77x73 xc:none \
    -fill "#7a4e22" -draw "circle 38,36 38,1" \
    -fill "#3a1a0b" -draw "circle 38,36 38,5" \
    -fill none -stroke "#f0c36a" -strokewidth 2 -draw "circle 38,36 38,8" \
    -stroke none -fill "#f6cf7a" -draw "polygon 20,18 31,18 38,42 45,18 56,18 41,56 35,56" \
    -fill "#b8741f" -draw "polygon 38,42 45,18 49,18 41,50" \
    "$img/ic_logo.png"

# ---- the status-bar icon: one 77 x 73 picture of 32 bits per pixel in an ICO file ----
convert "$img/ic_logo.png" -depth 8 rgba:"$work/logo.rgba"
python3 - "$work/logo.rgba" "$ico/logo.ico" <<'PY'
import struct, sys
w, h = 77, 73
rgba = open(sys.argv[1], "rb").read()
assert len(rgba) == w * h * 4
rows = [rgba[y * w * 4:(y + 1) * w * 4] for y in range(h)]
xor = b"".join(bytes(b for px in range(w) for b in (r[px*4+2], r[px*4+1], r[px*4], r[px*4+3]))
              for r in reversed(rows))
stride = (w + 31) // 32 * 4
mask = b""
for r in reversed(rows):
    bits = bytearray(stride)
    for px in range(w):
        if r[px * 4 + 3] == 0:
            bits[px // 8] |= 0x80 >> (px % 8)
    mask += bytes(bits)
dib = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0) + xor + mask
head = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", w, h, 0, 0, 1, 32, len(dib), 22)
open(sys.argv[2], "wb").write(head + dib)
PY
echo "drew $(ls "$img" | wc -l) pictures and icons/logo.ico"
