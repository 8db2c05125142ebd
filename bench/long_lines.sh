#!/usr/bin/env bash
# Time and peak memory of mcuclean-cli on one long line of each shape that
# makes a scan look back or keep something per marker: many causes for
# --warn (strings holding "//" or "/*", block comments between non-blanks,
# quoted ';'), and digit separators for --literals. Each shape runs at two sizes, the
# second four times the first: "x time" near 4 shows linear growth (the square
# would show 16). Peak memory is held to the long-line goal, 3 x the line +
# 16 MiB.
#   bench/long_lines.sh BUILD_DIR WORK_DIR
# LONG_LINE_KIB (default 4096) sets the smaller size in KiB.
set -euo pipefail

if [[ $# -ne 2 ]]; then
  echo "usage: $0 BUILD_DIR WORK_DIR" >&2
  exit 64
fi
cli=$1/cli/mcuclean-cli
work=$2
small=$((${LONG_LINE_KIB:-4096} << 10))
large=$((4 * small))
line=$work/long-line.txt
out=$work/long-line.out

# One line of `bytes` bytes made of `piece` over and over, followed by
# $after short lines: a line with lines after it goes through the bulk path.
after=0
write_line() {
  local piece=$1 bytes=$2
  { yes -- "$piece" | tr -d '\n' | head -c "$bytes" || true; } >"$line"
  printf '\n' >>"$line"
  if ((after > 0)); then { yes 'x := 1; // c' | head -n "$after" || true; } >>"$line"; fi
}

# "SECONDS KIB" of one run; the warnings go nowhere.
run_once() {
  local start end
  start=$EPOCHREALTIME
  /usr/bin/time -f %M -o "$work/long-line.rss" "$cli" --any-suffix "$@" "$line" "$out" 2>/dev/null
  end=$EPOCHREALTIME
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }') $(tail -n 1 "$work/long-line.rss")"
}

echo
echo "One long line: time and peak memory at two sizes ($((small >> 10)) and $((large >> 10)) KiB)"
printf '%-34s %9s %9s %8s %11s %11s %s\n' shape "small s" "large s" "x time" "small KiB" "large KiB" "memory goal"
shape() {
  local name=$1 piece=$2
  shift 2
  write_line "$piece" "$small"
  read -r t1 m1 < <(run_once "$@")
  write_line "$piece" "$large"
  read -r t2 m2 < <(run_once "$@")
  local goal=$((3 * large / 1024 + 16384))
  printf '%-34s %9s %9s %8s %11s %11s %s\n' "$name" "$t1" "$t2" \
    "$(awk -v a="$t1" -v b="$t2" 'BEGIN { printf "%.1f", (a > 0) ? b / a : 0 }')" "$m1" "$m2" \
    "$(awk -v v="$m2" -v g="$goal" 'BEGIN { print (v <= g) ? "met" : "NOT met" }') (<= $goal)"
}
shape '--warn --cpp  "http://x" strings' '"http://x" ' --warn --cpp
shape '--warn --cpp  /**/ between bytes' 'a/**/' --warn --cpp
shape '--warn --cpp  /* openers' '/*' --warn --cpp
shape '--warn --a51  quoted ;' "DB ';' " --warn --a51
shape "--warn --delphi  '//' strings" "s := '//'; " --warn --delphi
shape "--literals --delphi  '//' strings" "s := '//'; " --literals --delphi
shape '--literals --cpp  1'"'"' separators' "1'" --literals --cpp
shape '--literals --cpp  plain text' 'x' --literals --cpp
shape '--warn --cpp  plain text' 'x' --warn --cpp
shape '--literals --a51  plain text' 'x' --literals --a51
shape '--warn --delphi  plain text' 'x' --warn --delphi
shape 'default --cpp  plain text' 'x' --cpp
after=1000
shape '--warn --delphi  text, lines after' 'x' --warn --delphi
shape '--warn --literals --delphi, after' 'x' --warn --literals --delphi
shape '--warn --all-comments --cpp, after' 'x' --warn --all-comments --cpp
shape '--warn --cpp  text, lines after' 'x' --warn --cpp
rm -f "$line" "$out" "$work/long-line.rss"
