# Sourced by the run scripts: a private virtual screen (Xvfb, 1024x768) for
# machines without a display. start_virtual_screen exports its DISPLAY;
# stop_virtual_screen, from the caller's EXIT trap, ends it.
start_virtual_screen() {
  virtual_screen_number=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$virtual_screen_number" >/dev/null 2>&1 &
  virtual_screen_pid=$!
  for _ in $(seq 100); do
    [ -s "$virtual_screen_number" ] && break
    sleep 0.1
  done
  [ -s "$virtual_screen_number" ] || { echo "run: Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$(head -n1 "$virtual_screen_number")"
}

stop_virtual_screen() {
  if [ -n "${virtual_screen_pid:-}" ]; then kill "$virtual_screen_pid" 2>/dev/null || true; fi
  rm -f "${virtual_screen_number:-}"
}
