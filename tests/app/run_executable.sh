#!/usr/bin/env bash
# The real program on a virtual X display, under another file name: the window
# opens at its place and takes the keyboard, the message box is captioned with the title derived from
# that name, and the Exit button ends the process with exit code 0.
# Usage: run_executable.sh PATH_TO_mcuclean. Exits 77 (skipped) without
# xvfb-run or xdotool.
set -euo pipefail

if [ "${1:-}" != --inside ]; then
  for tool in xvfb-run xdotool; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed: skipped"; exit 77; }
  done
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  cp "$1" "$work/My.Tool.exe"
  xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" "$0" --inside "$work/My.Tool.exe"
  exit
fi

program=$2
export QT_QPA_PLATFORM=xcb
"$program" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT

fail() { echo "FAIL: $*"; exit 1; }
waitFor() {  # waitFor DESCRIPTION COMMAND...: retries COMMAND for up to 20 s
  local what=$1; shift
  for _ in $(seq 200); do "$@" && return 0; sleep 0.1; done
  fail "$what"
}
visibleWindow() { xdotool search --onlyvisible "$@" 2>/dev/null | head -1; }
hasWindow() { [ -n "$(visibleWindow "$@")" ]; }
hasNoWindow() { [ -z "$(visibleWindow "$@")" ]; }

waitFor "the window did not open" hasWindow --pid "$pid"
window=$(visibleWindow --pid "$pid")
geometry=$(xdotool getwindowgeometry "$window")
echo "$geometry"
grep -q "Position: 312,188" <<<"$geometry" || fail "window not at 312,188"
grep -q "Geometry: 629x374" <<<"$geometry" || fail "client area not 629x374"

# Enter at once, before any click: the window took the keyboard by itself and
# BitBtn1 has the focus, so the message box opens.
xdotool key Return
waitFor "Enter at start opened no message box" hasWindow --name '^My$'
xdotool windowfocus --sync "$(visibleWindow --name '^My$')" key Escape
waitFor "Esc did not close the message box" hasNoWindow --name '^My$'

# BitBtn1 with nothing chosen: the format message, captioned "My".
xdotool mousemove --window "$window" 75 232 click 1
waitFor "no message box captioned My" hasWindow --name '^My$'
box=$(visibleWindow --name '^My$')
xdotool windowfocus --sync "$box" key Return
waitFor "Enter did not close the message box" hasNoWindow --name '^My$'

# BitBtn4: the quit request.
xdotool mousemove --window "$window" 559 232 click 1
for _ in $(seq 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "Exit did not end the program"
status=0
wait "$pid" || status=$?
trap - EXIT
[ "$status" -eq 0 ] || fail "exit code $status"
echo "exit code 0"
