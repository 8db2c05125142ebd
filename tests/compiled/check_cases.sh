#!/bin/bash
# The compiler as judge of the quote-aware C/C++ conversions: every case of a
# folder builds to the same object from its original and from each of its
# --literals and --all-comments conversions, and from its --literals
# conversion that keeps the comments holding KEPT.
#
#   check_cases.sh CLI CASES [--or-named]
#
# With --or-named, a conversion that builds another program (or none)
# passes where `--warn` in its mode names a line of the case: the cases of a
# difference that no conversion can avoid, which must never go unnamed.
# CLI is mcuclean-cli (word-split, so an emulator may stand before it). Each
# case is a .c (compiled as C) or .cpp (as C++17) file, one named *.trigraphs.*
# converted with --trigraphs and compiled with -trigraphs; a case whose original
# builds with -Werror must build so converted too. The original and its
# conversion are compiled under the same name in folders of their own, with
# -O2 and no debug information, so that equal programs give equal objects.
# Also makes one case that holds a NUL byte inside a raw string, and one of
# CR LF line ends. Prints each
# failing case, then "N passed, N failed"; exits 1 on any failure.
set -u
if [ $# -lt 2 ] || [ $# -gt 3 ] || { [ $# -eq 3 ] && [ "$3" != --or-named ]; }; then
  echo "usage: $0 CLI CASES [--or-named]" >&2
  exit 2
fi
cli="$1"
cases="$2"
or_named="${3:-}"
export LC_ALL=C
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/cases"
cp "$cases"/* "$work/cases/"
# A NUL is a byte of the raw string; gcc keeps it there, with a warning.
printf 'const char s[] = R"raw(\0)raw";\nunsigned long size() { return sizeof s; }\n' \
  >"$work/cases/raw_string_nul.cpp"
# A comment formed through a splice in a file of CR LF line ends: the '/'
# before the splice goes all the same.
printf 'int f(int a, int b) {\r\n  return a /\\\r\n/ c\r\n+ b;\r\n}\r\n' \
  >"$work/cases/split_line_comment_crlf.c"

# Compiles $1 into $2 in the language of its suffix, with the warnings made
# errors when $3 is "-Werror".
compile() {
  local language=c standard=-std=gnu11 dialect=
  case "$1" in *.cpp) language=c++ standard=-std=gnu++17 ;; esac
  case "$1" in *.trigraphs.*) dialect=-trigraphs ;; esac
  (cd "$(dirname "$1")" &&
    gcc -x "$language" "$standard" $dialect -O2 -c $3 "$(basename "$1")" -o "$2") >/dev/null 2>&1
}

# Whether `--warn` in mode $1 names a line of the case $2.
named() {
  $cli --warn $1 $dialect --any-suffix --cpp "$2" "$work/named" 2>&1 >/dev/null | grep -q ': warning: '
}

# Counts the conversion in mode $1 of the case $2 as failed with the reason
# $3, unless --or-named lets `--warn` name it.
fail() {
  if [ -n "$or_named" ] && named "$1" "$2"; then
    passed=$((passed + 1))
  else
    echo "FAIL $(basename "$2") (${1:-default}): $3"
    failed=$((failed + 1))
  fi
}

# The default mode is checked only where a named difference passes: its cut
# parts from the compiler's reading by design, with a warning.
modes=(--literals --all-comments "--literals --keep KEPT")
[ -n "$or_named" ] && modes=("" "${modes[@]}")

passed=0 failed=0
for source in "$work"/cases/*; do
  name=$(basename "$source")
  [ "$name" = README.md ] && continue
  mkdir -p "$work/original"
  cp "$source" "$work/original/$name"
  strict=-Werror
  if ! compile "$work/original/$name" "$work/original.o" "$strict"; then
    strict=
    if ! compile "$work/original/$name" "$work/original.o" "$strict"; then
      echo "FAIL $name: the original does not build"
      failed=$((failed + 1))
      continue
    fi
  fi
  dialect=
  case "$name" in *.trigraphs.*) dialect=--trigraphs ;; esac
  for mode in "${modes[@]}"; do
    folder="$work/converted${mode// /}"
    mkdir -p "$folder"
    if ! $cli $mode $dialect --any-suffix --cpp "$source" "$folder/$name" >/dev/null 2>&1; then
      echo "FAIL $name ($mode): the conversion failed"
      failed=$((failed + 1))
    elif ! compile "$folder/$name" "$work/converted.o" "$strict"; then
      fail "$mode" "$source" "the conversion does not build${strict:+ with $strict}"
    elif ! cmp -s "$work/original.o" "$work/converted.o"; then
      fail "$mode" "$source" "the conversion builds another object"
    else
      passed=$((passed + 1))
    fi
  done
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
