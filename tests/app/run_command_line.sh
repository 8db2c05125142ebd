#!/usr/bin/env bash
# What the real program says before any window: --version, and a start
# without a display, which ends with one line and exit code 1 instead of
# Qt's abort.
# Usage: run_command_line.sh PATH_TO_mcuclean EXPECTED_VERSION
set -uo pipefail
program=$1 version=$2
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
fail() { echo "FAIL: $*"; echo "--- stdout"; cat "$out"; echo "--- stderr"; cat "$err"; exit 1; }

env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --version >"$out" 2>"$err"
status=$?
[ "$status" -eq 0 ] || fail "--version: exit code $status"
[ "$(cat "$out")" = "mcuclean $version" ] || fail "--version printed something else"
[ ! -s "$err" ] || fail "--version wrote to standard error"

env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" >"$out" 2>"$err"
status=$?
[ "$status" -eq 1 ] || fail "without a display: exit code $status"
[ ! -s "$out" ] || fail "without a display: standard output not empty"
[ "$(wc -l <"$err")" -eq 1 ] || fail "without a display: not one line"
grep -q 'graphical display' "$err" && grep -q 'mcuclean-cli' "$err" ||
  fail "without a display: the line names neither the display nor mcuclean-cli"
echo "ok: $(cat "$err")"
