#!/usr/bin/env bash
# Writes a copy of a generated source in which every tenth line is a line
# whose string holds the remover's comment marker, the shape on which the
# quote-aware modes' speed is stated (bench/README.md):
#   bench/quoted_markers.sh (a51|delphi|c) SOURCE TARGET
set -euo pipefail
if [[ $# -ne 3 ]]; then
  echo "usage: $0 (a51|delphi|c) SOURCE TARGET" >&2
  exit 64
fi
case $1 in
  a51) line=$'\tCJNE A,#\';\',L0001\r' ;;
  delphi) line=$'  Write(\'http://x\');\r' ;;
  c) line='    puts("http://x"); /* y */' ;;
  *) echo "$0: the kind is a51, delphi or c" >&2; exit 64 ;;
esac
awk -v l="$line" 'NR % 10 == 0 { print l; next } { print }' "$2" >"$3"
