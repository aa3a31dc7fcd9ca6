#!/usr/bin/env bash
# Shows the saver under wine, full-screen (/s) or, with "preview", inside a
# small parent window as the system's settings page would (/p HWND), or with
# "config" its configuration dialog (/c).
#   run.sh [saver|preview|config]
# Under wine the preview's area stays empty: wine does not show what one process
# draws into a child window of another process's window (on Windows it does).
# On $DISPLAY when there is one, until the saver is ended. Without a display it
# runs on a private virtual screen for a few seconds and leaves a screenshot,
# whose path it prints.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/virtual_screen.sh
mode=${1:-saver}
win64=${QUORVANE_WIN64_DIR:-build/win64}
prefix=${QUORVANE_PREFIX:-build/wineprefix}
export WINEPREFIX="$(realpath "$prefix")" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
scr=$(realpath "$win64/quorvane.scr")
driver=$(realpath "$win64/saver_driver.exe")
case $mode in
  saver) command=(wine "$scr" /s) ;;
  preview) command=(wine "$driver" preview-host 152 112 "$scr") ;;
  config) command=(wine "$scr" /c) ;;
  *) echo "usage: run.sh [saver|preview|config]" >&2; exit 2 ;;
esac

if [ -n "${DISPLAY:-}" ]; then
  # The saver ends on a key, a click or a move of the mouse; the preview with its window.
  exec "${command[@]}"
fi

screenshot=$(realpath -m "build/quorvane-$mode.png")
cleanup() {
  timeout 30 wineserver -k >/dev/null 2>&1 || true
  stop_virtual_screen
}
trap cleanup EXIT
start_virtual_screen

timeout 60 "${command[@]}" >/dev/null 2>&1 &
if [ "$mode" = config ]; then
  # wine has no MIDI device here: the dialog reports it in a box, which a
  # person would close, before it shows itself.
  box=$(timeout 30 wine "$driver" wait-window '#32770' 'MIDI ERROR' 15000 | awk '/^window/ {print $2}')
  [ -n "$box" ] && timeout 30 wine "$driver" post "$box" 0x111 1 0 >/dev/null
  timeout 30 wine "$driver" wait-window '#32770' 'Quorvane Screen Saver Setup' 15000 >/dev/null
  sleep 2  # the first pictures
else
  sleep 5  # starting wine, the first render and a few cycling steps
fi
import -window root "$screenshot"
echo "The $mode ran on a virtual screen; screenshot: $screenshot"
