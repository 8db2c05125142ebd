#!/bin/bash
# Cuts a Pascal program that names no {$mode} the default way and holds it
# against Free Pascal in its own mode (where comments nest) and in -Mdelphi
# (where they do not): wherever the cut one no longer builds, or prints
# something else, `--warn` without --pascal-mode must name the line given,
# saying in which modes it breaks; where the cut changes nothing, it must not.
#
#   warn_with_fpc.sh CLI PROGRAM LINE
#
# Exits 77, which CTest counts as skipped, when fpc is missing.
set -u
if [ $# -ne 3 ]; then
  echo "usage: $0 CLI PROGRAM LINE" >&2
  exit 2
fi
cli=$1
program=$2
line=$3
if ! command -v fpc >/dev/null; then
  echo "fpc is not installed (Debian package fp-compiler): skipped"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
name=$(basename "$program")
mkdir "$work/source" "$work/cut"
cp "$program" "$work/source/$name"
if ! $cli --warn --delphi --any-suffix "$program" "$work/cut/$name" 2>"$work/warnings"; then
  echo "mcuclean-cli --warn failed:" && cat "$work/warnings"
  exit 1
fi
# What PROGRAM in FOLDER prints when fpc builds it with OPTION, or "no build".
prints() {
  (cd "$1" && rm -f "${name%.*}" && fpc -v0 $2 "$name" >/dev/null 2>&1) || { echo "no build"; return; }
  "$1/${name%.*}"
}
status=0
for mode in fpc delphi; do
  option=""
  [ $mode = delphi ] && option=-Mdelphi
  source=$(prints "$work/source" "$option")
  cut=$(prints "$work/cut" "$option")
  if [ "$source" = "no build" ]; then
    echo "$mode: the source does not build" && status=1
    continue
  fi
  named=no
  if [ $mode = fpc ]; then
    grep -q ":$line:[0-9]*: warning: .*(in the modes where comments nest: fpc, objfpc)$" \
      "$work/warnings" && named=yes
  fi
  if [ "$cut" != "$source" ] && [ $named = no ]; then
    echo "$mode: the cut target prints '$cut' instead of '$source' and --warn names no line $line:"
    cat "$work/warnings"
    status=1
  else
    echo "$mode: source prints '$source', cut target '$cut', line $line named: $named"
  fi
done
# The reading where comments do not nest sees no break: nothing else is named.
if [ "$(grep -c ': warning: ' "$work/warnings")" -ne "$(grep -c 'where comments nest' "$work/warnings")" ]; then
  echo "warnings that the nesting alone does not explain:" && cat "$work/warnings"
  status=1
fi
exit $status
