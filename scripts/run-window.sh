#!/usr/bin/env bash
# Starts the window; without a display, says so and shows the command-line twin
# at work on the example instead.
set -euo pipefail
build=${1:-build}
if [ -x "$build/app/mcuclean" ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  exec "$build/app/mcuclean"
fi
if [ -x "$build/app/mcuclean" ]; then
  echo "No display found (DISPLAY and WAYLAND_DISPLAY are unset): the window cannot open here; showing $build/cli/mcuclean-cli on examples/ instead."
else
  echo "The window was not built (configured without Qt); showing $build/cli/mcuclean-cli on examples/ instead."
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
echo "\$ mcuclean-cli --a51 examples/blink.asm $out/blink.txt"
"$build/cli/mcuclean-cli" --a51 examples/blink.asm "$out/blink.txt"
echo "--- examples/blink.asm"
cat examples/blink.asm
echo "--- target (CR LF line ends shown as \$):"
tr -d '\r' < "$out/blink.txt" | sed 's/$/$/'
