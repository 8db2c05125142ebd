#!/usr/bin/env bash
# The resources both Windows programs carry: the programs' icon (32 x 32, as
# the build made it from app/icons) and a version resource naming the
# project's version and the program's file name.
# Usage: check-resources.sh BUILD_DIR
set -euo pipefail

build=$(cd "${1:?usage: check-resources.sh BUILD_DIR}" && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check-resources: FAIL: $*" >&2; exit 1; }

sizes() { icotool -l "$1" | sed -n 's/.*--width=\([0-9]*\) --height=\([0-9]*\).*/\1x\2/p' | sort | tr '\n' ' '; }
expected_sizes=$(sizes "$build/generated/mcuclean.ico")
[ "$expected_sizes" = "32x32 " ] || fail "the built icon holds $expected_sizes"
for program in app/mcuclean.exe cli/mcuclean-cli.exe; do
  exe=$build/$program
  name=${program##*/}
  wrestool -x --type=group_icon -o "$work/$name.ico" "$exe" 2>/dev/null
  [ -s "$work/$name.ico" ] || fail "$name carries no icon"
  [ "$(sizes "$work/$name.ico")" = "$expected_sizes" ] || fail "$name's icon holds $(sizes "$work/$name.ico")"
  # The version resource's strings are UTF-16.
  strings=$(wrestool -x --raw --type=version "$exe" 2>/dev/null | strings -el)
  grep -qx "$version" <<<"$strings" || fail "$name's version resource lacks $version"
  grep -qx "$name" <<<"$strings" || fail "$name's version resource does not name it"
  # Counted, not merely found: grep -q would leave objdump writing to a closed pipe.
  x86_64-w64-mingw32-objdump -p "$exe" | grep -c '^The .rsrc Resource Directory section' >/dev/null ||
    fail "$name has no resource section"
done
echo "check-resources: both programs carry the icon and version $version"
