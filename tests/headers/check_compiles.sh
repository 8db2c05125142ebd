#!/bin/bash
# The compiler as judge of the literal-aware C/C++ conversion: every file of a
# list that `gcc -fsyntax-only -Werror` accepts must still be accepted once
# converted.
#
#   check_compiles.sh CONVERT LIST
#
# CONVERT is the converting command, run as `CONVERT SOURCE TARGET` (word-split,
# e.g. "mcuclean-cli --literals --cpp --any-suffix"). LIST names a file of
# source and header paths, one a line. A ".c" file is compiled as C, a ".h" file
# as C and as C++, any other as C++. Each file is compiled through a one-line
# main file that includes it by its path, so a header is no main file (no
# "#pragma once in main file"); the converted copy, under the same name in a
# folder of its own, finds the original's neighbours with -iquote. A file the
# compiler refuses as it is counts as skipped in that language.
# Prints each failing file, then "N compiled, N skipped, N failed"; exits 1 on
# a failure or a listed file that does not exist.
set -u
if [ $# -ne 2 ]; then
  echo "usage: $0 CONVERT LIST" >&2
  exit 2
fi
export CONVERT="$1"
list="$2"
export LC_ALL=C
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export WORK="$work"

languages_of() {
  case "$1" in
    *.c) echo c ;;
    *.h) echo c c++ ;;
    *) echo c++ ;;
  esac
}

# Whether the file at $2, included by its path, passes in language $1; the
# folder $3 is searched for quoted includes after the file's own.
compiles() {
  local main="$WORK/$BASHPID.main"
  printf '#include "%s"\n' "$2" >"$main"
  gcc -fsyntax-only -Werror -x "$1" -iquote "$3" "$main" >/dev/null 2>&1
}

# Prints "pass", "skip" or "FAIL path (language)" for each language of the
# file at $1.
check_one() {
  local source="$1" folder="$WORK/$BASHPID.d" copy language
  if [ ! -f "$source" ]; then
    echo "FAIL $source (not found)"
    return
  fi
  mkdir -p "$folder"
  copy="$folder/$(basename "$source")"
  $CONVERT "$source" "$copy" >/dev/null 2>&1
  for language in $(languages_of "$source"); do
    if ! compiles "$language" "$source" "$(dirname "$source")"; then
      echo skip
    elif [ -f "$copy" ] && compiles "$language" "$copy" "$(dirname "$source")"; then
      echo pass
    else
      echo "FAIL $source ($language)"
    fi
  done
  rm -rf "$folder"
}

# Reads lines of the list on stdin and checks each file they name.
check_each() {
  local pattern source
  while IFS= read -r pattern; do
    for source in $pattern; do check_one "$source"; done
  done
}
export -f languages_of compiles check_one check_each

grep -v '^[[:space:]]*$' "$list" >"$work/sources"
split -n r/2 "$work/sources" "$work/part."
for part in "$work"/part.*; do
  check_each <"$part" >"$part.result" &
done
wait
cat "$work"/part.*.result >"$work/results"
grep '^FAIL ' "$work/results" | sed 's/^FAIL /failed: /'
passed=$(grep -c '^pass$' "$work/results")
skipped=$(grep -c '^skip$' "$work/results")
failed=$(grep -c '^FAIL ' "$work/results")
echo "$passed compiled, $skipped skipped, $failed failed"
[ "$failed" -eq 0 ]
