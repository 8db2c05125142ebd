#!/usr/bin/env bash
# Each manual page formats without a warning from man and groff, and its NAME
# line is one that lexgrog (and so whatis and apropos) can read. Exits 77
# (skipped) without man-db.
# Usage: check_manual_pages.sh PAGE...
set -uo pipefail
for tool in man lexgrog; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed: skipped"; exit 77; }
done
failures=0
for page in "$@"; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then
    echo "FAIL: $page: $warnings"; failures=$((failures + 1))
  fi
  if ! whatis=$(lexgrog "$page"); then
    echo "FAIL: $page: lexgrog cannot read its NAME line"; failures=$((failures + 1))
  else
    echo "ok: $whatis"
  fi
done
[ "$failures" -eq 0 ]
