#!/usr/bin/env bash
# Draws the program's logo (logo.png) and icon (dalvane.ico) with ImageMagick. The results are
# kept in the repository; run this only to change them.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
draw() { # size output
  local s=$1 out=$2
  convert -size 256x256 xc:none \
    -fill 'rgb(44,87,67)' -draw 'roundrectangle 0,0 255,255 58,58' \
    -fill 'rgb(229,228,214)' -draw 'roundrectangle 52,40 204,220 22,22' \
    -fill 'rgb(53,79,69)' -draw 'roundrectangle 70,60 186,142 10,10' \
    -fill 'rgb(226,122,103)' -draw 'rectangle 84,76 100,82' \
    -fill 'rgb(111,190,169)' -draw 'rectangle 106,76 122,82' \
    -fill 'rgb(228,185,104)' -draw 'rectangle 128,76 144,82' \
    -fill 'rgb(216,226,209)' -draw 'rectangle 84,100 170,106' -draw 'rectangle 84,116 150,122' \
    -fill 'rgb(92,100,93)' -draw 'rectangle 82,172 114,180' -draw 'rectangle 94,160 102,192' \
    -fill 'rgb(165,56,62)' -draw 'circle 160,168 160,178' \
    -fill 'rgb(54,106,74)' -draw 'circle 180,188 180,196' \
    -resize "${s}x${s}" "$out"
}
draw 128 logo.png
tmp=$(mktemp -d)
for s in 16 20 24 32 40 48 64 256; do draw "$s" "$tmp/icon-$s.png"; done
convert "$tmp"/icon-16.png "$tmp"/icon-20.png "$tmp"/icon-24.png "$tmp"/icon-32.png "$tmp"/icon-40.png \
  "$tmp"/icon-48.png "$tmp"/icon-64.png "$tmp"/icon-256.png dalvane.ico
rm -rf "$tmp"
