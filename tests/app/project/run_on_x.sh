#!/usr/bin/env bash
# Runs a test program on a virtual X display of its own, with xdotool at
# hand. Usage: run_on_x.sh PROGRAM [ARGS...]. Exits 77 (skipped) without
# xvfb-run or xdotool.
set -euo pipefail
for tool in xvfb-run xdotool; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed: skipped"; exit 77; }
done
export QT_QPA_PLATFORM=xcb
exec xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" "$@"
