#!/usr/bin/env bash
# Shows the native Linux saver: on $DISPLAY when there is one (full screen
# until a key, a click or a move of the mouse; "window" for a resizable
# window), else on a private virtual screen for a few seconds, leaving a
# screenshot whose path it prints.
#   run_linux.sh [saver|window] [saver options...]
set -euo pipefail
cd "$(dirname "$0")/.."
native=${QUORVANE_NATIVE_DIR:-build/native}
mode=${1:-saver}
[ $# -gt 0 ] && shift
saver=$(realpath "$native/quorvane-saver")
case $mode in
  saver) command=("$saver" --palettes "$native/palettes.bin" "$@") ;;
  window) command=("$saver" --window --palettes "$native/palettes.bin" "$@") ;;
  *) echo "usage: run_linux.sh [saver|window] [options]" >&2; exit 2 ;;
esac

if [ -n "${DISPLAY:-}" ]; then
  exec "${command[@]}"
fi

screenshot=$(realpath -m "build/quorvane-linux-$mode.png")
number_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
xvfb=$!
cleanup() {
  kill "$xvfb" 2>/dev/null || true
  rm -f "$number_file"
}
trap cleanup EXIT
for _ in $(seq 100); do
  [ -s "$number_file" ] && break
  sleep 0.1
done
[ -s "$number_file" ] || { echo "run: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$number_file")"

"${command[@]}" --seconds 6 &
sleep 4  # the first render and a few cycling steps
import -window root "$screenshot"
wait
echo "The Linux saver ran on a virtual screen; screenshot: $screenshot"
