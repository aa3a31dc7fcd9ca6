#!/usr/bin/env bash
# Makes docs/quorvane.png, the README's picture, with our own tool: one Julia
# set in four palettes, anti-aliased, tiled 2 x 2 at half size.
#   docs/make_picture.sh [build/native]
set -euo pipefail
cd "$(dirname "$0")/.."
native=${1:-build/native}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for palette in 0 3 5 8; do
  printf '[Tessivar]\nMandebrot Constant=-0.74543-0.11301i\nJulia Window=-1.6-0.9i,+1.6+0.9i\nPalette Index=%s\n' \
    "$palette" > "$scratch/settings.ini"
  "$native/quorvane" render --ini "$scratch/settings.ini" --palettes "$native/palettes.bin" \
    --size 800x450 --antialias --png "$scratch/$palette.png"
done
convert "$scratch/0.png" "$scratch/3.png" +append "$scratch/top.png"
convert "$scratch/5.png" "$scratch/8.png" +append "$scratch/bottom.png"
convert "$scratch/top.png" "$scratch/bottom.png" -append -resize 50% -strip docs/quorvane.png
