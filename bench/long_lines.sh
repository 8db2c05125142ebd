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
# shellcheck source=two_sizes.sh
. "$(dirname "$0")/two_sizes.sh"
two_sizes_start long-line LONG_LINE_KIB 4096 "$@"

# One line of `bytes` bytes made of `piece` over and over, followed by
# $after short lines: a line with lines after it goes through the bulk path.
after=0
write_line() {
  local piece=$1 bytes=$2
  { yes -- "$piece" | tr -d '\n' | head -c "$bytes" || true; } >"$source_file"
  printf '\n' >>"$source_file"
  if ((after > 0)); then { yes 'x := 1; // c' | head -n "$after" || true; } >>"$source_file"; fi
}

two_sizes_heading 34 "One long line"
# shape NAME PIECE OPTIONS...
shape() {
  local name=$1 piece=$2
  shift 2
  two_sizes_row 34 "$name" write_line "$piece" -- "$@"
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
two_sizes_clean
