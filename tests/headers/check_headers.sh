#!/bin/bash
# Differential check of the literal-aware C/C++ conversion against
# `gcc -fpreprocessed -E -P -x c++` on real headers.
#
#   check_headers.sh CONVERT [LIST]
#
# CONVERT is the converting command, run as `CONVERT SOURCE TARGET` (word-split,
# e.g. "mcuclean-cli --literals --cpp --any-suffix"). LIST names a file of
# header paths, one a line; without it every header under /usr/include
# (.h .hpp .hh .hxx .tcc) is checked. Each header is copied with "@ " put in
# front of every line whose first non-blank bytes are "#" or "%:", so that gcc
# executes no directive; both outputs must then be the same text once every
# whitespace run (CR and LF included) is one space and both ends are trimmed.
# Prints each failing header, then "N passed, N failed"; exits 1 on a failure.
set -u
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 CONVERT [LIST]" >&2
  exit 2
fi
export CONVERT="$1"
list="${2:-}"
export LC_ALL=C
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export WORK="$work"

# Reads header paths on stdin; prints "pass" or "FAIL path" for each.
check_each() {
  local header copy="$WORK/$BASHPID.h" ours="$WORK/$BASHPID.ours" theirs="$WORK/$BASHPID.gcc"
  while IFS= read -r header; do
    sed 's/^[[:blank:]]*\(#\|%:\)/@ &/' "$header" >"$copy"
    $CONVERT "$copy" "$ours" >/dev/null 2>&1
    gcc -fpreprocessed -E -P -x c++ "$copy" -o "$theirs" 2>/dev/null
    if [ -f "$ours" ] && [ "$(collapse <"$ours")" == "$(collapse <"$theirs")" ]; then
      echo pass
    else
      echo "FAIL $header"
    fi
    rm -f "$copy" "$ours" "$theirs"
  done
}
# Every whitespace run as one space, without one at either end.
collapse() {
  local text
  text=$(tr -s ' \t\r\n\v\f' ' ')
  text="${text# }"
  printf '%s' "${text% }"
}
export -f check_each collapse

if [ -n "$list" ]; then
  grep -v '^[[:space:]]*$' "$list"
else
  find /usr/include -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.hh' -o -name '*.hxx' \
    -o -name '*.tcc' \) | sort
fi >"$work/headers"

split -n r/2 "$work/headers" "$work/part."
for part in "$work"/part.*; do
  check_each <"$part" >"$part.result" &
done
wait
cat "$work"/part.*.result >"$work/results"
grep '^FAIL ' "$work/results" | sed 's/^FAIL /failed: /'
passed=$(grep -c '^pass$' "$work/results")
failed=$(grep -c '^FAIL ' "$work/results")
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
