# shellcheck shell=bash
# Sourced by bench/long_lines.sh and bench/keep_flags.sh, which time
# mcuclean-cli on shapes of source written at two sizes, the second four
# times the first: "x time" near 4 shows linear growth (the square would show
# 16). Peak memory is held to the long-line goal, 3 x the larger size +
# 16 MiB.

# two_sizes_start NAME KIB_VARIABLE DEFAULT_KIB "$@": checks the script's
# arguments (the build folder and a work folder), or ends it; then sets
# `cli`, `small` (KIB_VARIABLE's KiB, else DEFAULT_KIB's), `large`, and
# `source_file`, the file a shape is written to, named after NAME in the
# work folder.
two_sizes_start() {
  local name=$1 kib_variable=$2 default_kib=$3
  shift 3
  if [[ $# -ne 2 ]]; then
    echo "usage: $0 BUILD_DIR WORK_DIR" >&2
    exit 64
  fi
  cli=$1/cli/mcuclean-cli
  two_sizes_work=$2
  small=$((${!kib_variable:-$default_kib} << 10))
  large=$((4 * small))
  source_file=$two_sizes_work/$name.txt
  two_sizes_out=$two_sizes_work/$name.out
  two_sizes_rss=$two_sizes_work/$name.rss
}

# "SECONDS KIB" of one run on the source file; the warnings go nowhere.
two_sizes_run() {
  local start end
  start=$EPOCHREALTIME
  /usr/bin/time -f %M -o "$two_sizes_rss" "$cli" --any-suffix "$@" "$source_file" "$two_sizes_out" \
    2>/dev/null
  end=$EPOCHREALTIME
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }') $(tail -n 1 "$two_sizes_rss")"
}

# two_sizes_heading WIDTH TITLE: the title and the table's heading, its first
# column WIDTH wide.
two_sizes_heading() {
  echo
  echo "$2: time and peak memory at two sizes ($((small >> 10)) and $((large >> 10)) KiB)"
  printf "%-${1}s %9s %9s %8s %11s %11s %s\n" shape "small s" "large s" "x time" "small KiB" \
    "large KiB" "memory goal"
}

# two_sizes_row WIDTH NAME MAKE... -- OPTIONS...: writes the source with the
# command MAKE... and the size appended, at each size, runs mcuclean-cli with
# OPTIONS on it and prints NAME's row.
two_sizes_row() {
  local width=$1 name=$2
  shift 2
  local make=()
  while [[ $1 != -- ]]; do make+=("$1"); shift; done
  shift
  local t1 m1 t2 m2
  "${make[@]}" "$small"
  read -r t1 m1 < <(two_sizes_run "$@")
  "${make[@]}" "$large"
  read -r t2 m2 < <(two_sizes_run "$@")
  local goal=$((3 * large / 1024 + 16384))
  printf "%-${width}s %9s %9s %8s %11s %11s %s\n" "$name" "$t1" "$t2" \
    "$(awk -v a="$t1" -v b="$t2" 'BEGIN { printf "%.1f", (a > 0) ? b / a : 0 }')" "$m1" "$m2" \
    "$(awk -v v="$m2" -v g="$goal" 'BEGIN { print (v <= g) ? "met" : "NOT met" }') (<= $goal)"
}

two_sizes_clean() { rm -f "$source_file" "$two_sizes_out" "$two_sizes_rss"; }
