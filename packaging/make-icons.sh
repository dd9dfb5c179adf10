#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Draws the hicolor theme icons in packaging/icons/ from the application icon in res/ (an .ico
# with 16x16 and 32x32 images). The PNGs are committed; run this again when the icon changes.
# Larger sizes are the small images scaled up by whole factors without smoothing, so the pixel
# art stays sharp: 48 from 16 (x3), 64, 128 and 256 from 32 (x2, x4, x8).
#   packaging/make-icons.sh [ICON.ico]     (needs ImageMagick)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
ico=${1:-}
if [[ -z $ico ]]; then
  shopt -s nullglob
  icons=("$root"/res/*.ico)
  [[ ${#icons[@]} -eq 1 ]] || { echo "make-icons.sh: expected one .ico in $root/res, found ${#icons[@]}; name it" >&2; exit 1; }
  ico=${icons[0]}
fi
out=$root/packaging/icons
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The index of the largest, deepest image of a size in the .ico.
frame_of() {
  identify -format '%p %w %h %z\n' "$ico" | awk -v s="$1" '$2 == s && $3 == s { print $4, $1 }' |
    sort -n | tail -1 | cut -d' ' -f2
}
png() {  # png FRAME SCALE SIZE
  mkdir -p "$out/$3x$3"
  convert "$ico[$1]" -filter point -resize "$2"00% -strip \
    -define png:exclude-chunks=date,time "PNG32:$out/$3x$3/muxaphon.png"
}
f16=$(frame_of 16) f32=$(frame_of 32)
[[ -n $f16 && -n $f32 ]] || { echo "make-icons.sh: $ico lacks a 16x16 or a 32x32 image" >&2; exit 1; }
png "$f16" 1 16
png "$f16" 3 48
png "$f32" 1 32
png "$f32" 2 64
png "$f32" 4 128
png "$f32" 8 256
identify "$out"/*/muxaphon.png
