#!/usr/bin/env bash
# What the real program says before any window: --help, --version, an unknown
# option, and a start on a display that is missing or cannot be opened, which
# ends with one line and exit code 1 instead of Qt's abort.
# Usage: run_command_line.sh PATH_TO_mcuclean EXPECTED_VERSION
set -uo pipefail
program=$1 version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out=$work/out err=$work/err
failures=0

# An X display number nobody serves, and a Wayland socket name nobody listens on.
n=150
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
absentX=":$n"
mkdir -m 700 "$work/runtime"

# check NAME STATUS STREAM PATTERN ENV... -- ARGS...: runs the program with
# ARGS and, of the display settings, only ENV. STREAM (out or err) must hold a
# line matching PATTERN, standard error exactly one line; the other stream
# must stay empty.
check() {
  local name=$1 status=$2 stream=$3 pattern=$4; shift 4
  local env=()
  while [ "$1" != -- ]; do env+=("$1"); shift; done
  shift
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "${env[@]}" "$program" "$@" >"$out" 2>"$err"
  local got=$? problem=""
  local quiet=$([ "$stream" = out ] && echo "$err" || echo "$out")
  local loud=$([ "$stream" = out ] && echo "$out" || echo "$err")
  [ "$got" -eq "$status" ] || problem="exit code $got, not $status"
  [ -z "$problem" ] && [ -s "$quiet" ] && problem="the other stream is not empty"
  [ -z "$problem" ] && ! grep -q -e "$pattern" "$loud" && problem="no line matches '$pattern'"
  [ -z "$problem" ] && [ "$stream" = err ] && [ "$(wc -l <"$err")" -ne 1 ] && problem="not one line"
  if [ -n "$problem" ]; then
    echo "FAIL: $name: $problem"; echo "--- stdout"; cat "$out"; echo "--- stderr"; cat "$err"
    failures=$((failures + 1))
  else
    echo "ok: $name: $(head -1 "$loud")"
  fi
}

check "--version" 0 out "^mcuclean $version\$" -- --version
check "--help" 0 out "^usage: mcuclean " -- --help
check "--help names --version" 0 out "--version" -- --help
check "--help names mcuclean-cli" 0 out "mcuclean-cli" -- --help
check "unknown option" 64 err "^mcuclean: unknown option '--frobnicate'" -- --frobnicate
check "unknown option after a Qt option" 64 err "unknown option '-x'" -- -style fusion -x
check "no display" 1 err "graphical display.*mcuclean-cli" --
check "X display not served" 1 err "^mcuclean: cannot open .*DISPLAY=$absentX.*mcuclean-cli" \
  "DISPLAY=$absentX" --
check "Wayland without a compositor" 1 err \
  "^mcuclean: cannot open .*WAYLAND_DISPLAY=mcuclean-absent.*mcuclean-cli" \
  "WAYLAND_DISPLAY=mcuclean-absent" "XDG_RUNTIME_DIR=$work/runtime" --
check "Wayland and X both absent" 1 err \
  "WAYLAND_DISPLAY=mcuclean-absent, DISPLAY=$absentX" \
  "WAYLAND_DISPLAY=mcuclean-absent" "DISPLAY=$absentX" "XDG_RUNTIME_DIR=$work/runtime" --
[ "$failures" -eq 0 ]
