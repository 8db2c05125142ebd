#!/bin/bash
# Builds real firmware and Pascal trees from their originals and from copies
# cleaned by `mcuclean-cli --tree`, with the toolchains Debian ships, and
# compares the objects byte for byte.
#
#   check_real.sh CLI [--sample LIST] [--only CORPUS]...
#
# CLI is the program, word-split (an emulator may stand in front of it). Each
# corpus is a source tree, a list of files in it and a build command (see
# corpora.sh). Every tree is built at one fixed path: first the original, then
# each cleaned copy moved to that same path with the original's modification
# times, so that __FILE__, STT_FILE, debug paths and the source times a .ppu
# records are the same. A file whose original does not build is "not
# comparable"; the others are compared. Each row of the table is one check:
#   - a quote-aware mode (--literals, --all-comments, --keep-columns): every
#     compared file builds to byte-identical objects;
#   - the default mode: every compared file it breaks (no build, or other
#     objects) is named by at least one --warn warning, in itself or in a file
#     of the tree its build read.
# With --sample, only the listed files ("CORPUS PATH" lines) are built, and a
# corpus whose toolchain is missing is skipped: the exit status is then 77
# unless a check failed. Without it a missing toolchain fails its rows.
# Prints the failures, the table and "N passed, N failed"; exits 1 on a failure.
# REAL_JOBS (default 2) sets how many files are built at once.
set -u
here=$(cd "$(dirname "$0")" && pwd)
usage() {
  echo "usage: $0 CLI [--sample LIST] [--only CORPUS]..." >&2
  exit 2
}
[ $# -ge 1 ] || usage
export CLI="$1"
shift
sample=""
only=()
while [ $# -gt 0 ]; do
  case "$1" in
    --sample) [ $# -ge 2 ] || usage; sample="$2"; shift 2 ;;
    --only) [ $# -ge 2 ] || usage; only+=("$2"); shift 2 ;;
    *) usage ;;
  esac
done
export LC_ALL=C
export REAL_JOBS="${REAL_JOBS:-2}"
W=$(mktemp -d "${TMPDIR:-/tmp}/mcuclean-real.XXXXXX")
trap 'rm -rf "$W"' EXIT
export W
mkdir -p "$W/home" "$W/src" "$W/clean" "$W/out" "$W/b" "$W/log"

# shellcheck source=corpora.sh
. "$here/corpora.sh"

cli_help=$($CLI --help 2>&1)
# True when every flag of the comma-separated list is one the program knows.
cli_knows() {
  local flag
  for flag in ${1//,/ }; do
    grep -q -- "$flag\b" <<<"$cli_help" || return 1
  done
}
# Milliseconds since the epoch.
now_ms() { echo $(($(date +%s%N) / 1000000)); }
seconds() { printf '%d.%02d' $(($1 / 1000)) $((($1 % 1000) / 10)); }

# The sha256 of the named artefacts (comma-separated suffixes) of one build's
# output folder, or "none" when it holds none of them.
artefact_hash() {
  local out="$1" suffixes="$2" suffix f found=""
  for suffix in ${suffixes//,/ }; do
    for f in "$out"/*."$suffix"; do
      [ -f "$f" ] && found="$found $f"
    done
  done
  if [ -z "$found" ]; then
    echo none
  else
    # shellcheck disable=SC2086
    sha256sum $found | sed "s| $out/| |" | sha256sum | cut -d' ' -f1
  fi
}

# Builds each file of LIST (index TAB path lines) of the tree at $W/b/CORPUS
# with FLAVOUR into $W/out/CORPUS/VARIANT.FLAVOUR/INDEX, leaving the build's
# exit status in a file "status" there.
build_one() {
  local corpus="$1" flavour="$2" dest="$3" index="$4" rel="$5"
  local out="$dest/$index"
  mkdir -p "$out"
  "build_$flavour" "$W/b/$corpus" "$rel" "$out" >"$out/log" 2>&1
  echo $? >"$out/status"
}
export -f build_one
build_all() {
  local corpus="$1" variant="$2" flavour="$3" list="$4" jobs="$REAL_JOBS"
  local dest="$W/out/$corpus/$variant.$flavour"
  mkdir -p "$dest"
  [ "$(flavour_serial "$flavour")" = yes ] && jobs=1
  tr '\t' '\n' <"$list" |
    xargs -d '\n' -n 2 -P "$jobs" bash -c 'build_one "$@"' _ "$corpus" "$flavour" "$dest"
}

# Places VARIANT's tree at the fixed build path, builds the listed files with
# each flavour, and puts it back.
build_variant() {
  local corpus="$1" variant="$2" list="$3" flavour tree
  shift 3
  if [ "$variant" = orig ]; then tree="$W/src/$corpus"; else tree="$W/clean/$corpus.$variant"; fi
  mv "$tree" "$W/b/$corpus"
  for flavour in "$@"; do
    build_all "$corpus" "$variant" "$flavour" "$list"
  done
  mv "$W/b/$corpus" "$tree"
}

# Gives every file of the cleaned tree the modification time of its original
# (the tree form keeps the times of copies only).
copy_times() {
  cp -r --attributes-only --preserve=timestamps "$1/." "$2/" 2>/dev/null
}

# The paths of the tree (relative to its root) that a --warn log names.
warned_paths() {
  local corpus="$1" mode="$2"
  sed -n "s|^$W/src/$corpus/\(.*\):[0-9]*:[0-9]*: warning: .*|\1|p" \
    "$W/log/$corpus.$mode.err" | sort -u
}

# The first error a build log holds, or why else the build gave nothing.
first_error() {
  local line
  line=$(grep -m1 'Error\|error:\|Fatal\|fatal' "$1" | cut -c1-160)
  echo "${line:-no artefacts}"
}

rows_passed=0
rows_failed=0
skipped=0
report="$W/report"
details="$W/details"
: >"$report"
: >"$details"
printf '%-10s %-36s %5s %8s %9s %9s %7s %6s %6s %8s %8s  %s\n' corpus mode files compared \
  identical differing "n/c" named tree clean "cp -r" result >>"$report"

# Runs every check of one corpus and adds its rows to the report.
check_corpus() {
  local corpus="$1" list="$W/$corpus.list" missing="" tool
  for tool in $(corpus_tools "$corpus"); do
    command -v "$tool" >/dev/null 2>&1 || missing="$missing $tool"
  done
  corpus_available "$corpus" || missing="$missing $(corpus_package "$corpus")"
  if [ -n "$missing" ]; then
    if [ -n "$sample" ]; then
      echo "skipped: $corpus (missing:$missing)"
      skipped=$((skipped + 1))
    else
      printf '%-10s %-36s %s\n' "$corpus" "-" "FAIL: missing$missing" >>"$report"
      rows_failed=$((rows_failed + 1))
    fi
    return
  fi

  corpus_prepare "$corpus" "$W/src/$corpus"
  local tree_files
  tree_files=$(find "$W/src/$corpus" -type f | wc -l)
  if [ -n "$sample" ]; then
    awk -v c="$corpus" '$1 == c { print $2 }' "$sample"
  else
    (cd "$W/src/$corpus" && corpus_files "$corpus")
  fi | awk '{ printf "%d\t%s\n", NR, $0 }' >"$list"

  local start cp_ms
  start=$(now_ms)
  cp -r "$W/src/$corpus" "$W/cp.$corpus"
  cp_ms=$(($(now_ms) - start))
  rm -rf "$W/cp.$corpus"

  # One cleaned tree per mode; the default mode's run carries --warn.
  local row mode flags flavour suffixes modes="" flavours="" runnable=()
  declare -A clean_ms tree_rc
  while read -r row; do
    read -r mode flags flavour suffixes <<<"$row"
    if [ "$flags" != - ] && ! cli_knows "$flags"; then
      printf '%-10s %-36s %s\n' "$corpus" "${flags//,/ }" \
        "not run: mcuclean-cli lacks one of ${flags//,/ }" >>"$report"
      continue
    fi
    runnable+=("$row")
    case " $flavours " in *" $flavour "*) ;; *) flavours="$flavours $flavour" ;; esac
    case " $modes " in *" $mode "*) continue ;; esac
    modes="$modes $mode"
    local run_flags="${flags//,/ }"
    [ "$flags" = - ] && run_flags="--warn"
    start=$(now_ms)
    # shellcheck disable=SC2086
    $CLI --tree $(corpus_tree_options "$corpus" "$mode") $run_flags "$W/src/$corpus" "$W/clean/$corpus.$mode" \
      >"$W/log/$corpus.$mode.out" 2>"$W/log/$corpus.$mode.err"
    tree_rc[$mode]=$?
    clean_ms[$mode]=$(($(now_ms) - start))
    copy_times "$W/src/$corpus" "$W/clean/$corpus.$mode"
  done < <(corpus_rows "$corpus")

  # shellcheck disable=SC2086
  build_variant "$corpus" orig "$list" $flavours
  # Only what the original builds is built again.
  local index rel comparable="$W/$corpus.comparable"
  : >"$comparable"
  while IFS=$'\t' read -r index rel; do
    local ok=1
    for row in "${runnable[@]}"; do
      read -r _ _ flavour suffixes <<<"$row"
      [ "$(cat "$W/out/$corpus/orig.$flavour/$index/status")" = 0 ] &&
        [ "$(artefact_hash "$W/out/$corpus/orig.$flavour/$index" "$suffixes")" != none ] || ok=0
    done
    if [ $ok = 1 ]; then
      printf '%s\t%s\n' "$index" "$rel" >>"$comparable"
    else
      echo "not comparable: $corpus $rel: $(first_error "$W/out/$corpus/orig.$flavour/$index/log")" >>"$details"
    fi
  done <"$list"
  for mode in $modes; do
    local mode_flavours=""
    for row in "${runnable[@]}"; do
      read -r m _ flavour _ <<<"$row"
      [ "$m" = "$mode" ] && mode_flavours="$mode_flavours $flavour"
    done
    # shellcheck disable=SC2086
    build_variant "$corpus" "$mode" "$comparable" $mode_flavours
  done

  local files compared
  files=$(wc -l <"$list")
  compared=$(wc -l <"$comparable")
  for row in "${runnable[@]}"; do
    read -r mode flags flavour suffixes <<<"$row"
    local identical=0 differing=0 named=0 warned="$W/$corpus.$mode.warned"
    [ "$flags" = - ] && warned_paths "$corpus" "$mode" >"$warned"
    while IFS=$'\t' read -r index rel; do
      local orig_out="$W/out/$corpus/orig.$flavour/$index" out="$W/out/$corpus/$mode.$flavour/$index"
      local why=""
      if [ "$(cat "$out/status")" != 0 ]; then
        why="does not build: $(first_error "$out/log")"
      elif [ "$(artefact_hash "$orig_out" "$suffixes")" != "$(artefact_hash "$out" "$suffixes")" ]; then
        why="builds to other objects"
      fi
      if [ -z "$why" ]; then
        identical=$((identical + 1))
        continue
      fi
      differing=$((differing + 1))
      if [ "$flags" = - ]; then
        if grep -qxF "$rel" "$warned" ||
          { [ -f "$orig_out/deps" ] && grep -qxFf "$warned" "$orig_out/deps"; }; then
          named=$((named + 1))
        else
          echo "unnamed: $corpus $rel: the default cut breaks it ($why) and --warn names nothing it reads" >>"$details"
        fi
      else
        echo "differs: $corpus ${flags//,/ } $flavour $rel: $why" >>"$details"
      fi
    done <"$comparable"
    local result=pass label="${flags//,/ }" named_cell=-
    if [ "$flags" = - ]; then
      label="default (--warn)"
      named_cell=$named
      [ "$named" -eq "$differing" ] || result=FAIL
    else
      [ "$differing" -eq 0 ] || result=FAIL
    fi
    [ "${tree_rc[$mode]}" = 0 ] || {
      result=FAIL
      echo "tree run: $corpus $label exited ${tree_rc[$mode]}" >>"$details"
    }
    [ "$flavour" != "$(corpus_rows "$corpus" | awk 'NR==1 { print $3 }')" ] && label="$label ($flavour)"
    printf '%-10s %-36s %5d %8d %9d %9d %7d %6s %6d %8s %8s  %s\n' "$corpus" "$label" "$files" \
      "$compared" "$identical" "$differing" $((files - compared)) "$named_cell" "$tree_files" \
      "$(seconds "${clean_ms[$mode]}")s" "$(seconds "$cp_ms")s" "$result" >>"$report"
    if [ $result = pass ]; then rows_passed=$((rows_passed + 1)); else rows_failed=$((rows_failed + 1)); fi
  done
}

for corpus in $(corpus_names); do
  if [ ${#only[@]} -gt 0 ]; then
    case " ${only[*]} " in *" $corpus "*) ;; *) continue ;; esac
  fi
  check_corpus "$corpus"
done

cat "$details"
cat "$report"
echo "$rows_passed passed, $rows_failed failed"
[ "$rows_failed" -eq 0 ] || exit 1
[ "$skipped" -eq 0 ] || exit 77
exit 0
