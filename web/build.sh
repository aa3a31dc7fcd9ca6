#!/usr/bin/env bash
# Builds the page into OUT (build/web): the core compiled to WebAssembly by
# Debian's Emscripten, the page's own files, the palette file the native build
# made, the system's General MIDI soundfont and the synthesizer from npm (the
# versions pinned in web/package-lock.json), the icons that the native tool
# renders, the service worker that keeps them all offline, and a gzip and a
# brotli copy of each text and WebAssembly file for web/serve.py.
#   web/build.sh NATIVE_BUILD_DIR OUT    (the native build holds palettes.bin
#                                         and the tool quorvane)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
native=$(cd "$1" && pwd)
out=$2
work=$root/build/web-build
jobs=${JOBS:-2}
for needed in "$native"/quorvane "$native"/palettes.bin; do
  [ -f "$needed" ] || { echo "web: $needed is missing (cmake --build $1 --target quorvane palettes)" >&2; exit 1; }
done
for command in gzip brotli node; do
  command -v "$command" >/dev/null || { echo "web: $command is missing (make setup installs it)" >&2; exit 1; }
done

# Emscripten's optimizer needs Debian's acorn, which lies outside Node's own path.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
if [ ! -f "$work/CMakeCache.txt" ]; then
  emcmake cmake -S "$here" -B "$work" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$work" -j"$jobs"

# The npm packages, exactly as locked; again only when the lock changed.
stamp=$here/node_modules/.package-lock.json
if [ ! -f "$stamp" ] || [ "$here/package-lock.json" -nt "$stamp" ]; then
  (cd "$here" && npm ci --no-audit --no-fund --loglevel=error)
fi

mkdir -p "$out/vendor"
cp "$here"/page/* "$out"/
cp "$work"/quorvane_core.js "$work"/quorvane_core.wasm "$out"/
cp "$work"/quorvane_core_mt.js "$work"/quorvane_core_mt.wasm "$work"/quorvane_core_mt.worker.js "$out"/
cp "$native"/palettes.bin "$out"/
cp "$here"/node_modules/js-synthesizer/dist/js-synthesizer.min.js "$out"/vendor/
cp "$here"/node_modules/js-synthesizer/externals/libfluidsynth-2.4.6.js "$out"/vendor/
cp "$here"/node_modules/js-synthesizer/externals/LICENSE.fluidsynth.txt "$out"/vendor/
# The soundfont the Linux package plays with, served beside the page.
soundfont=$(readlink -f /usr/share/sounds/sf2/default-GM.sf2 2>/dev/null || true)
if [ -f "$soundfont" ]; then
  cp "$soundfont" "$out"/default-GM.sf2
else
  echo "web: no General MIDI soundfont at /usr/share/sounds/sf2/default-GM.sf2; the page plays no music" >&2
fi

# The icons and favicon: the native tool's renders of web/icons' settings.
render() {
  "$native"/quorvane render --ini "$here/icons/$1" --palettes "$native"/palettes.bin --size "$2x$2" --png "$out/$3"
}
render icon.ini 32 favicon-32.png
render icon.ini 192 icon-192.png
render icon.ini 512 icon-512.png
render maskable.ini 512 icon-maskable-512.png

# The service worker, listing what lies in OUT now; then the compressed
# copies, which it does not list (the server chooses them).
node "$here"/make_service_worker.js "$out"
compressible='.*\.\(html\|js\|mjs\|css\|json\|webmanifest\|txt\|svg\|wasm\)'
find "$out" \( -name '*.gz' -o -name '*.br' \) -type f | while read -r copy; do
  [ -f "${copy%.*}" ] || rm -f "$copy"  # the copy of a file no longer built
done
find "$out" -type f -regex "$compressible" | while read -r file; do
  [ "$file".gz -nt "$file" ] || gzip -9 -n -k -f "$file"
  [ "$file".br -nt "$file" ] || brotli -q 11 -k -f "$file"
done
echo "web: built $out"
