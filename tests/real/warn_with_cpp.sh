#!/bin/bash
# An A51 source that an assembler runs through the C preprocessor, cut the
# default way: where the assembler would read the cut source otherwise (gcc
# -E -x assembler-with-cpp, then ';' comments dropped), --warn must name the
# lines given.
#
#   warn_with_cpp.sh CLI SOURCE LINE...
#
# Exits 77, which CTest counts as skipped, when gcc is missing.
set -u
if [ $# -lt 3 ]; then
  echo "usage: $0 CLI SOURCE LINE..." >&2
  exit 2
fi
cli=$1
source=$2
shift 2
if ! command -v gcc >/dev/null; then
  echo "gcc is not installed: skipped"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! $cli --warn --a51 --any-suffix "$source" "$work/cut.asm" 2>"$work/warnings"; then
  echo "mcuclean-cli --warn failed:" && cat "$work/warnings"
  exit 1
fi
# What the assembler reads of FILE: the preprocessed text without its ';'
# comments, blank runs as one space, empty lines left out.
assembled() {
  gcc -E -P -x assembler-with-cpp "$1" 2>/dev/null | tr -d '\r' | sed -e 's/;.*//' -e 's/[[:space:]]\+/ /g' \
    -e 's/^ //' -e 's/ $//' | grep .
}
status=0
if [ "$(assembled "$source")" = "$(assembled "$work/cut.asm")" ]; then
  echo "the cut source reads as the source does: the fixture shows nothing"
  status=1
fi
for line in "$@"; do
  if ! grep -q ":$line:[0-9]*: warning: " "$work/warnings"; then
    echo "line $line is not named"
    status=1
  fi
done
[ $status = 0 ] && echo "the cut changes what the assembler reads; lines $* named"
[ $status = 0 ] || cat "$work/warnings"
exit $status
