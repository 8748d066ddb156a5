#!/usr/bin/env bash
# Draws the Vennic brand mark: a rounded square with a peach-to-rose gradient,
# a soft shadow in a narrow transparent margin, and a heavy rounded "V" in plum.
# Writes icons/icon.png (512 x 512; the native window's icon and the installed
# one) and the page's copy at 256 x 256, which the bundler names by its hash.
# Uses ImageMagick 6 by its versioned name, so that a wrapper called
# `convert` earlier on PATH is never picked up by mistake.
set -euo pipefail
cd "$(dirname "$0")/.."
IM=${IM:-convert-im6.q16}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

S=512 M=28 R=92
x1=$((S - M - 1))
y1=$((S - M - 1))

"$IM" -size ${S}x${S} xc:none -fill white \
  -draw "roundrectangle $M,$M $x1,$y1 $R,$R" "$tmp/mask.png"
"$IM" -size ${S}x${S} -define gradient:direction=SouthEast \
  gradient:'#fde7df'-'#c68a96' "$tmp/grad.png"
"$IM" "$tmp/grad.png" "$tmp/mask.png" -alpha off -compose CopyOpacity -composite "$tmp/tile.png"
"$IM" "$tmp/mask.png" -fill '#3a1a33' -colorize 100 -channel A -evaluate multiply 0.38 +channel \
  -blur 0x9 -page +0+7 -background none -flatten "$tmp/shadow.png"
"$IM" -size ${S}x${S} xc:none -fill none -stroke '#4a1d40' -strokewidth 70 \
  -draw "stroke-linecap round stroke-linejoin round polyline 170,168 256,346 342,168" "$tmp/mark.png"
"$IM" "$tmp/shadow.png" "$tmp/tile.png" -composite "$tmp/mark.png" -composite \
  -define png:exclude-chunks=date,time -strip PNG32:icons/icon.png
"$IM" icons/icon.png -filter Lanczos -resize 256x256 \
  -define png:exclude-chunks=date,time -strip PNG32:ui/src/components/app-icon.png
