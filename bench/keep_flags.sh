#!/usr/bin/env bash
# Time and peak memory of mcuclean-cli keeping comments, on the shapes that
# make a keeper hold or repeat work: one long line with a kept comment at
# its end, a comment kept over many lines, and one line of many kept
# comments. Each shape runs at two sizes, the second four times the first:
# "x time" near 4 shows linear growth (the square would show 16). Peak memory
# is held to the long-line goal, 3 x the line + 16 MiB (for a comment over
# many lines, 3 x its span + 16 MiB).
#   bench/keep_flags.sh BUILD_DIR WORK_DIR
# KEEP_LINE_KIB (default 16384) sets the smaller size in KiB.
set -euo pipefail

if [[ $# -ne 2 ]]; then
  echo "usage: $0 BUILD_DIR WORK_DIR" >&2
  exit 64
fi
cli=$1/cli/mcuclean-cli
work=$2
small=$((${KEEP_LINE_KIB:-16384} << 10))
large=$((4 * small))
source_file=$work/keep-shape.txt
out=$work/keep-shape.out

# `bytes` bytes made of `piece` over and over, without line ends.
repeat() { { yes -- "$1" | tr -d '\n' | head -c "$2" || true; }; }

# One line of `piece` ending in `tail`.
long_line() { { repeat "$1" "$3"; printf '%s\n' "$2"; } >"$source_file"; }
# A comment from `opener` over lines of `piece` up to `closer`.
spanning() { { printf '%s\n' "$1"; { yes -- "$2" | head -c "$4" || true; }; printf '\n%s\n' "$3"; } >"$source_file"; }

# "SECONDS KIB" of one run; the warnings go nowhere.
run_once() {
  local start end
  start=$EPOCHREALTIME
  /usr/bin/time -f %M -o "$work/keep-shape.rss" "$cli" --any-suffix "$@" "$source_file" "$out" \
    2>/dev/null
  end=$EPOCHREALTIME
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }') $(tail -n 1 "$work/keep-shape.rss")"
}

echo
echo "Keeping comments: time and peak memory at two sizes ($((small >> 10)) and $((large >> 10)) KiB)"
printf '%-48s %9s %9s %8s %11s %11s %s\n' shape "small s" "large s" "x time" "small KiB" "large KiB" "memory goal"
# shape NAME MAKE ARGS... -- OPTIONS...: MAKE is called with its ARGS and the size.
shape() {
  local name=$1 make=$2
  shift 2
  local args=()
  while [[ $1 != -- ]]; do args+=("$1"); shift; done
  shift
  "$make" "${args[@]}" "$small"
  read -r t1 m1 < <(run_once "$@")
  "$make" "${args[@]}" "$large"
  read -r t2 m2 < <(run_once "$@")
  local goal=$((3 * large / 1024 + 16384))
  printf '%-48s %9s %9s %8s %11s %11s %s\n' "$name" "$t1" "$t2" \
    "$(awk -v a="$t1" -v b="$t2" 'BEGIN { printf "%.1f", (a > 0) ? b / a : 0 }')" "$m1" "$m2" \
    "$(awk -v v="$m2" -v g="$goal" 'BEGIN { print (v <= g) ? "met" : "NOT met" }') (<= $goal)"
}
shape '--keep, one line, kept at its end' long_line 'x = 1; ' ' // keep tail' -- --keep keep --cpp
shape '--keep --warn --literals, one line' long_line 'x = 1; ' ' // keep tail' -- \
  --keep keep --warn --literals --cpp
shape '--keep-wizard --warn --delphi, one line' long_line 'x := 1; ' ' // <h> tail' -- \
  --keep-wizard --warn --delphi
shape '--keep, a comment over many lines' spanning '/* keep' 'inside the comment line' '*/ x;' -- \
  --keep keep --cpp
shape '--keep --literals --delphi, { } over many lines' spanning '{ keep' 'inside the comment line' '} x;' -- \
  --keep keep --literals --delphi
shape '--keep --warn, a comment over many lines' spanning '/* keep' 'inside the comment line' '*/ x;' -- \
  --keep keep --warn --cpp
shape '--keep --warn --all-comments --delphi, { }' spanning '{ keep' 'inside the comment line' '} x;' -- \
  --keep keep --warn --all-comments --delphi
shape '--keep --literals, many kept comments' long_line 'int a; /* keep me */ ' '' -- \
  --keep keep --literals --cpp
shape '--keep --warn --literals, many kept' long_line 'int a; /* keep me */ ' '' -- \
  --keep keep --warn --literals --cpp
shape '--keep --warn --all-comments, many kept' long_line 'int a; /* keep me */ ' '' -- \
  --keep keep --warn --all-comments --cpp
rm -f "$source_file" "$out" "$work/keep-shape.rss"
