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
# shellcheck source=two_sizes.sh
. "$(dirname "$0")/two_sizes.sh"
two_sizes_start keep-shape KEEP_LINE_KIB 16384 "$@"

# `bytes` bytes made of `piece` over and over, without line ends.
repeat() { { yes -- "$1" | tr -d '\n' | head -c "$2" || true; }; }

# One line of `piece` ending in `tail`.
long_line() { { repeat "$1" "$3"; printf '%s\n' "$2"; } >"$source_file"; }
# A comment from `opener` over lines of `piece` up to `closer`.
spanning() { { printf '%s\n' "$1"; { yes -- "$2" | head -c "$4" || true; }; printf '\n%s\n' "$3"; } >"$source_file"; }

two_sizes_heading 48 "Keeping comments"
# shape NAME MAKE ARGS... -- OPTIONS...: MAKE is called with its ARGS and the size.
shape() { two_sizes_row 48 "$@"; }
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
# The same line whose last comment goes on into the next line: the line waits.
shape '--keep, many kept, the last open' long_line 'int a; /* keep me */ ' $' /* keep open\n*/ x;' -- \
  --keep keep --cpp
shape '--keep --warn, many kept, the last open' long_line 'int a; /* keep me */ ' $' /* keep open\n*/ x;' -- \
  --keep keep --warn --cpp
shape '--keep --warn --all-comments, the last open' long_line 'int a; /* keep me */ ' $' /* keep open\n*/ x;' -- \
  --keep keep --warn --all-comments --cpp
two_sizes_clean
