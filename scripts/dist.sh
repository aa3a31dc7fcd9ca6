#!/usr/bin/env bash
# Makes build/dist: quorvane-setup.exe (NSIS) and a zip with the installer,
# quorvane.scr, palettes.bin and the text for Windows users.
#   dist.sh NATIVE_DIR WIN64_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
native=$(realpath "$1")
win64=$(realpath "$2")
# The one version, from project(VERSION), as the tool reports it.
version=$("$native/quorvane" --version | cut -d" " -f2)
dist=build/dist
stage=$dist/stage
rm -rf "$dist"
mkdir -p "$stage"
cp "$win64/quorvane.scr" "$native/palettes.bin" "$native/quorvane.ico" "$stage/"
# The settings file the installer creates holds the defaults, as saving them would write.
"$native/quorvane" settings --ini /nonexistent/qvrn.ini | sed 's/$/\r/' > "$stage/qvrn.ini"
sed 's/$/\r/' windows/installer/README-Windows.txt > "$stage/README-Windows.txt"
makensis -V2 -DVERSION=$version -DSOURCE="$(realpath "$stage")" \
  -DOUTFILE="$(realpath -m "$dist/quorvane-setup.exe")" windows/installer/quorvane.nsi
zip -j -q "$dist/quorvane-$version.zip" "$dist/quorvane-setup.exe" "$stage/quorvane.scr" \
  "$stage/palettes.bin" "$stage/README-Windows.txt"
echo "dist: $(realpath "$dist/quorvane-$version.zip")"
