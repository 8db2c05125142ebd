#!/usr/bin/env bash
# Runs two builds of mcuclean-cli over the same inputs in every mode and flag
# combination that matters and reports each case where their targets, their
# standard output and error or their exit statuses differ, so that a change
# meant to keep behaviour can be shown to keep it.
#   scripts/compare_outputs.sh OLD_CLI NEW_CLI [WORK_DIR]
# The inputs: generated files of each language (BENCH_GEN, a bench_gen
# program, makes them; COMPARE_MB MiB each, default 8), a part of /usr/include,
# Free Pascal's sources where fpc-source is installed, and this repository's
# tests and examples. Each tree runs through --tree with its default map and
# with every file forced through each remover. WORK_DIR (default: a new
# temporary folder) keeps the corpus for the next run; COMPARE_CASES (a grep
# pattern) picks some cases. Exit status 0 when every case agrees, 1 otherwise,
# 2 when the corpus cannot be made.
set -uo pipefail

if [[ $# -lt 2 || $# -gt 3 ]]; then
  echo "usage: $0 OLD_CLI NEW_CLI [WORK_DIR]" >&2
  exit 64
fi
old=$(realpath "$1")
new=$(realpath "$2")
repo=$(cd "$(dirname "$0")/.." && pwd)
work=${3:-$(mktemp -d "${TMPDIR:-/tmp}/mcuclean-compare.XXXXXX")}
mkdir -p "$work"
work=$(realpath "$work")
corpus=$work/corpus
mb=${COMPARE_MB:-8}
pattern=${COMPARE_CASES:-.}

makeCorpus() {
  [[ -f $corpus/.complete ]] && return
  rm -rf "$corpus"
  mkdir -p "$corpus/gen" "$corpus/include" "$corpus/fixtures"
  if [[ -n ${BENCH_GEN:-} ]]; then
    "$BENCH_GEN" a51 "$mb" "$corpus/gen/gen.asm" 2>/dev/null
    "$BENCH_GEN" delphi "$mb" "$corpus/gen/gen.pas" 2>/dev/null
    "$BENCH_GEN" c "$mb" "$corpus/gen/gen.cpp" 2>/dev/null
  fi
  (cd /usr/include && cp -r --parents ./*.h linux asm-generic hwy re2 gtest oneapi tbb CLI net \
    netinet "$corpus/include/" 2>/dev/null)
  # The host's own headers, copied with their folders; a copy that fails
  # stops the run rather than leaving files out of the corpus unnoticed.
  if [[ -d /usr/include/x86_64-linux-gnu ]]; then
    mkdir -p "$corpus/include/x86_64-linux-gnu"
    if ! (cd /usr/include/x86_64-linux-gnu &&
      find . -path ./qt6 -prune -o -type f -name '*.h' \
        -exec cp -p --parents -t "$corpus/include/x86_64-linux-gnu" {} +); then
      echo "$0: copying /usr/include/x86_64-linux-gnu into the corpus failed" >&2
      exit 2
    fi
  fi
  local fpc=/usr/share/fpcsrc/3.2.2
  if [[ -d $fpc ]]; then
    mkdir -p "$corpus/fpc"
    (cd "$fpc" && cp -r --parents packages/fcl-base packages/numlib packages/hash rtl/inc \
      rtl/objpas compiler "$corpus/fpc/")
  fi
  cp -r "$repo/tests" "$repo/examples" "$corpus/fixtures/"
  touch "$corpus/.complete"
}

# The flag sets every tree and generated file runs with.
modes=(
  ""
  "--literals"
  "--all-comments"
  "--all-comments --keep-columns"
  "--literals --keep-columns"
  "--warn"
  "--warn --literals"
  "--warn --all-comments"
  "--warn-error"
  "--warn --keep-columns"
  "--keep-wizard"
  "--keep-header"
  "--keep TODO|FIXME|Copyright"
  "--literals --keep-header --keep-wizard"
  "--all-comments --keep TODO|\\\\$"
  "--warn --keep-header --keep TODO"
  "--warn --literals --keep-wizard"
  "--warn --all-comments --keep-header"
  "--pascal-mode fpc --literals"
  "--pascal-mode objfpc --warn"
  "--pascal-mode fpc --all-comments --keep-columns"
  "--pascal-mode tp --warn --all-comments"
  "--pascal-mode macpas --warn --keep-header"
  "--trigraphs --literals"
  "--trigraphs --warn --all-comments"
)

failures=0
cases=0

# runCase NAME ARG...: runs both programs in folders of their own, the target
# named relative to it, and compares what they left.
runCase() {
  local name=$1
  shift
  grep -qE -- "$pattern" <<<"$name" || return 0
  cases=$((cases + 1))
  local side program
  for side in old new; do
    program=$old
    [[ $side == new ]] && program=$new
    rm -rf "$work/$side"
    mkdir -p "$work/$side"
    (cd "$work/$side" && "$program" "$@" >stdout 2>stderr </dev/null; echo $? >status)
  done
  if ! diff -r -q --no-dereference "$work/old" "$work/new" >/dev/null; then
    failures=$((failures + 1))
    echo "DIFFERS: $name: $*"
    diff -r -q --no-dereference "$work/old" "$work/new" | head -5
    mkdir -p "$work/failed"
    rm -rf "$work/failed/$failures"
    mkdir -p "$work/failed/$failures"
    mv "$work/old" "$work/new" "$work/failed/$failures/"
    echo "$name: $*" >"$work/failed/$failures/case"
  fi
}

splitMode() { read -r -a flags <<<"$1"; }

makeCorpus
for mode in "${modes[@]}"; do
  flags=()
  splitMode "$mode"
  label="[${mode:-default}]"
  for file in "$corpus"/gen/*; do
    case $file in
      *.asm) remover=--a51 ;;
      *.pas) remover=--delphi ;;
      *) remover=--cpp ;;
    esac
    runCase "gen $remover $label" "${flags[@]}" "$remover" "$file" target
    # Every remover reads every language: the foreign text exercises its scans too.
    for other in --a51 --delphi --cpp; do
      [[ $other == "$remover" ]] && continue
      runCase "gen-foreign $other ${file##*/} $label" "${flags[@]}" --any-suffix "$other" "$file" target
    done
  done
  for tree in include fpc fixtures; do
    [[ -d $corpus/$tree ]] || continue
    runCase "tree $tree $label" --tree --jobs 4 --map inc=delphi "${flags[@]}" "$corpus/$tree" target
    for remover in a51 delphi cpp; do
      runCase "tree $tree as $remover $label" --tree --jobs 4 --map h=$remover --map c=$remover \
        --map cpp=$remover --map pas=$remover --map pp=$remover --map inc=$remover \
        --map asm=$remover "${flags[@]}" "$corpus/$tree" target
    done
  done
done

# Refusals and failures: their messages and statuses.
cp "$corpus/fixtures/examples/blink.asm" "$work/blink.asm"
runCase "error missing source" --a51 "$work/none.asm" target
runCase "error wrong suffix" --cpp "$work/blink.asm" target
runCase "error empty target" --a51 "$work/blink.asm" ""
runCase "error source is target" --a51 "$work/blink.asm" "$work/blink.asm"
runCase "error two removers" --a51 --cpp "$work/blink.asm" target
runCase "error unknown option" --frobnicate --a51 "$work/blink.asm" target
runCase "error bad pattern" --keep "(" --a51 "$work/blink.asm" target
runCase "error bad mode" --pascal-mode vax --delphi "$work/blink.asm" target
runCase "error tree into itself" --tree "$corpus/fixtures" "$corpus/fixtures/x"
runCase "help" --help
runCase "version" --version

echo "$cases cases, $failures differ (corpus in $work)"
((failures == 0))
