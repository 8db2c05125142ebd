#!/bin/bash
# Converts a Pascal program with each literal-aware option, compiles every
# target with Free Pascal and requires it to print what the source prints.
#
#   compile_with_fpc.sh CLI PROGRAM EXPECTED
#
# CLI is the mcuclean-cli command (word-split, so an emulator may stand in
# front of it). Exits 77, which CTest counts as skipped, when fpc is missing.
set -u
if [ $# -ne 3 ]; then
  echo "usage: $0 CLI PROGRAM EXPECTED" >&2
  exit 2
fi
cli=$1
program=$2
expected=$3
if ! command -v fpc >/dev/null; then
  echo "fpc is not installed (Debian package fp-compiler): skipped"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for options in "" "--literals" "--all-comments" "--all-comments --keep-columns" \
               "--literals --keep-columns"; do
  rm -rf "$work/build" && mkdir "$work/build"
  name=$(basename "$program")
  if [ -z "$options" ]; then
    cp "$program" "$work/build/$name"
  elif ! $cli $options --delphi --any-suffix "$program" "$work/build/$name" 2>"$work/log"; then
    echo "mcuclean-cli $options failed:" && cat "$work/log"
    status=1
    continue
  fi
  if ! (cd "$work/build" && fpc -v0 "$name" >"$work/log" 2>&1); then
    echo "fpc refused the target of '$options':" && cat "$work/log"
    status=1
    continue
  fi
  printed=$("$work/build/${name%.*}")
  if [ "$printed" == "$expected" ]; then
    echo "${options:-source}: prints $printed"
  else
    echo "${options:-source}: prints $printed, expected $expected"
    status=1
  fi
done
exit $status
