#!/usr/bin/env bash
# Shows the native Linux saver: on $DISPLAY when there is one (full screen
# until a key, a click or a move of the mouse; "window" for a resizable
# window), else on a private virtual screen for a few seconds, leaving a
# screenshot whose path it prints.
#   run_linux.sh [saver|window] [saver options...]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/virtual_screen.sh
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
cleanup() {
  stop_virtual_screen
}
trap cleanup EXIT
start_virtual_screen

"${command[@]}" --seconds 6 &
saver_pid=$!
sleep 4  # the first render and a few cycling steps
import -window root "$screenshot"
wait "$saver_pid"
echo "The Linux saver ran on a virtual screen; screenshot: $screenshot"
