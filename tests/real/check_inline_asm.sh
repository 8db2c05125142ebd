#!/bin/bash
# Inline assembler in C for the 8051: the C files of Debian's sdcc-libraries
# whose assembler blocks lose comments under `--all-comments --cpp` build with
# `sdcc -mmcs51 -c` to byte-identical .rel files before and after cleaning.
#
#   check_inline_asm.sh CLI [FILE]...
#
# CLI is the program, word-split. The library sources are cleaned twice with
# --tree, with --literals and with --all-comments: the files whose two
# cleanings differ are those with assembler comments, and only they are
# built (FILEs, paths in the sources, narrow them down). Each is built from
# the original tree and from the --all-comments tree at one fixed path and
# under its own name, with `sdcc -mmcs51 -c`, or for a file in another port's
# folder (ds390, hc08, ...) with that port's -m; a file whose original does
# not build (a port sdcc cannot generate code for) is not comparable.
# Without --debug: its records count
# the blank lines SDCC drops from inline assembler. Prints each differing
# file and the counts; exits 1 when any compared file differs, 77 when sdcc or
# the sources are missing.
set -u
[ $# -ge 1 ] || { echo "usage: $0 CLI [FILE]..." >&2; exit 2; }
CLI="$1"
shift
readonly SOURCES=/usr/share/sdcc/lib/src
command -v sdcc >/dev/null && [ -d "$SOURCES" ] || { echo "sdcc or $SOURCES missing" >&2; exit 77; }
export LC_ALL=C
W=$(mktemp -d "${TMPDIR:-/tmp}/mcuclean-asm.XXXXXX")
trap 'rm -rf "$W"' EXIT

cp -r "$SOURCES" "$W/src"
$CLI --tree --literals "$W/src" "$W/literals" 2>"$W/log" &&
  $CLI --tree --all-comments "$W/src" "$W/all" 2>>"$W/log" || { cat "$W/log" >&2; exit 1; }

if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(cd "$W/src" && find . -name '*.c' | sed 's|^\./||' | sort)
fi

# The port a library source is written for.
port_of() {
  case "$1" in
    ds390/* | ds400/* | hc08/* | s08/* | mos6502/* | pic14/* | pic16/*) echo "${1%%/*}" ;;
    *) echo mcs51 ;;
  esac
}

# build TREE FILE OUT: builds FILE of TREE, moved to the fixed path $W/tree.
build() {
  rm -rf "$W/tree" "$3"
  mkdir -p "$3"
  cp -r "$1" "$W/tree"
  (cd "$(dirname "$W/tree/$2")" && sdcc -m"$(port_of "$2")" -c "$(basename "$2")" -o "$3/") \
    >"$3.log" 2>&1
}

total=0 identical=0 differing=0 incomparable=0 removed=0 mcs51=0
for f in "${files[@]}"; do
  cmp -s "$W/literals/$f" "$W/all/$f" && continue
  total=$((total + 1))
  removed=$((removed + $(diff "$W/literals/$f" "$W/all/$f" | grep -c '^<')))
  rel=$(basename "$f" .c).rel
  if ! build "$W/src" "$f" "$W/before" || [ ! -f "$W/before/$rel" ]; then
    incomparable=$((incomparable + 1))
    continue
  fi
  if build "$W/all" "$f" "$W/after" && cmp -s "$W/before/$rel" "$W/after/$rel"; then
    identical=$((identical + 1))
    [ "$(port_of "$f")" = mcs51 ] && mcs51=$((mcs51 + 1))
  else
    differing=$((differing + 1))
    echo "DIFFERS: $f" >&2
  fi
done
echo "files with assembler comments: $total ($removed lines changed); identical .rel: $identical" \
  "($mcs51 for the mcs51); differing: $differing; not comparable: $incomparable"
[ "$total" -gt 0 ] || { echo "no file with assembler comments" >&2; exit 1; }
[ "$differing" -eq 0 ]
