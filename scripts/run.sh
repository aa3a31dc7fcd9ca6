#!/usr/bin/env bash
# Shows the saver: until the saver module exists, renders the default picture.
set -euo pipefail
out=build/quorvane.png
build/native/quorvane render --palettes build/native/palettes.bin --png "$out"
echo "The default picture is at $(realpath "$out")"
