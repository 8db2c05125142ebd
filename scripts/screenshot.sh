#!/usr/bin/env bash
# Photographs the window on a virtual X display at 96 dpi.
# Usage: screenshot.sh BUILD_DIR OUT_PNG
set -euo pipefail

if [ "${1:-}" = --inside ]; then
  program=$2 out=$3
  QT_QPA_PLATFORM=xcb "$program" &
  pid=$!
  trap 'kill "$pid" 2>/dev/null || true' EXIT
  for _ in $(seq 200); do
    if command -v xdotool >/dev/null; then
      [ -n "$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null)" ] && break
    elif xwininfo -root -tree 2>/dev/null | grep -q '629x374+312+188'; then
      break
    fi
    sleep 0.1
  done
  sleep 1  # let it paint
  # No window manager runs here, so there is no frame: the client area sits
  # at the window's place, 312,188.
  import -window root -crop 629x374+312+188 +repage "$out"
  exit
fi

build=${1:?usage: screenshot.sh BUILD_DIR OUT_PNG}
out=${2:?usage: screenshot.sh BUILD_DIR OUT_PNG}
program=$(realpath "$build/app/mcuclean")
mkdir -p "$(dirname "$out")"
out=$(realpath "$out")
for tool in xvfb-run import; do
  command -v "$tool" >/dev/null || { echo "screenshot.sh: $tool is needed (make screenshot installs it)" >&2; exit 1; }
done
xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" "$(realpath "$0")" --inside "$program" "$out"
echo "saved $out"
