#!/usr/bin/env bash
# Builds the page into OUT (build/web): the core compiled to WebAssembly by
# Debian's Emscripten, the page's own files, the palette file the native build
# made, the system's General MIDI soundfont and the synthesizer from npm (the
# versions pinned in web/package-lock.json).
#   web/build.sh NATIVE_BUILD_DIR OUT
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
native=$(cd "$1" && pwd)
out=$2
work=$root/build/web-build
jobs=${JOBS:-2}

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
echo "web: built $out"
