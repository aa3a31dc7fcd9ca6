#!/usr/bin/env bash
# Makes the wine prefix the saver and the Windows tests run in (idempotent).
#   wine_prefix.sh PREFIX [palettes.bin]
# The palette file lands in windows/system32, where the module looks for it.
set -euo pipefail
prefix=$(realpath -m "$1")
palettes=${2:-}
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

if [ ! -f "$prefix/system.reg" ]; then
  mkdir -p "$prefix"
  timeout 300 wineboot -i >/dev/null 2>&1 || true
  # Without a window manager wine waits 2 s before a closed top-level window goes.
  timeout 60 wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
  # A crash ends the process instead of waiting behind a modal dialog.
  timeout 60 wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
  timeout 60 wineserver -w || true
fi
if [ -n "$palettes" ]; then
  install -m 644 "$palettes" "$prefix/drive_c/windows/system32/palettes.bin"
fi
[ -f "$prefix/system.reg" ] || { echo "wine_prefix: could not make $prefix" >&2; exit 1; }
