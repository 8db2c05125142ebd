# shellcheck shell=bash
# Sourced by bench/deep_tree.sh and bench/deep_survey.sh, which time a program
# on chains of folders, one file a level, at two depths and with long names,
# so that time and peak memory show whether they grow with the number of
# entries or with the square of the depth.

# deep_chains_start NAME PROGRAM "$@": checks the script's arguments (the
# build folder) and what it needs, or ends it; then sets `measured` (PROGRAM
# in the build folder), `maxrss`, `rounds` (DEEP_ROUNDS, default 3) and
# `work`, a new folder on the RAM disk that goes when the script ends. NAME
# names the bench in its messages.
deep_chains_start() {
  bench_name=$1
  local program_in_build=$2
  shift 2
  if [[ $# -ne 1 ]]; then
    echo "usage: $0 BUILD_DIR" >&2
    exit 64
  fi
  measured=$1/$program_in_build
  maxrss=$1/bench/bench_maxrss
  rounds=${DEEP_ROUNDS:-3}
  local program
  for program in "$measured" "$maxrss"; do
    if [[ ! -x $program ]]; then
      echo "$program is missing: build $1 first" >&2
      exit 1
    fi
  done
  if [[ ! $rounds =~ ^[1-9][0-9]*$ ]]; then
    echo "DEEP_ROUNDS must be a positive whole number" >&2
    exit 64
  fi
  command -v perl >/dev/null || { echo "$bench_name: perl is missing; skipped" >&2; exit 0; }
  local ram=/dev/shm
  [[ -d $ram && -w $ram ]] || ram=${TMPDIR:-/tmp}
  work=$(mktemp -d "$ram/mcuclean-${bench_name// /-}.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  # The walk holds a descriptor a level; the deepest chain needs more than the usual 1024.
  ulimit -n 20000 2>/dev/null || ulimit -n "$(ulimit -Hn)"
}

# The shapes: "DEPTH NAME_LENGTH" each.
# shellcheck disable=SC2034  # read by the scripts that source this
deep_chain_shapes=("5000 1" "10000 1" "4000 200")

# make_chain FOLDER DEPTH NAME: DEPTH folders named NAME, one in the other,
# each holding f.c; no path names the deep ones, so perl goes down by chdir.
make_chain() {
  mkdir "$1"
  (cd "$1" && perl -e 'my ($depth, $name) = @ARGV;
    for (1 .. $depth) { mkdir $name or die; chdir $name or die;
      open my $f, ">", "f.c" or die; print $f "x; // c\n"; close $f }' "$2" "$3")
}

# median_rounds WHAT COMMAND...: the median wall time of `rounds` runs of
# COMMAND under bench_maxrss, each after $work/out is removed; the peak
# memory of the last run is left in $work/rss and its messages in $work/log.
# A run that fails ends the script, naming WHAT.
median_rounds() {
  local what=$1
  shift
  local times='' start end round
  for ((round = 0; round < rounds; round++)); do
    rm -rf "$work/out"
    start=$EPOCHREALTIME
    "$maxrss" "$work/rss" "$@" >"$work/log" 2>&1 ||
      { echo "$bench_name: the $what failed:" >&2; tail -3 "$work/log" >&2; exit 1; }
    end=$EPOCHREALTIME
    times+=" $(echo "$start $end" | awk '{ printf "%.6f", $2 - $1 }')"
  done
  echo "$times" | tr ' ' '\n' | grep . | sort -g |
    awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# The peak memory in $work/rss in MB, and how many levels a second `seconds`
# for `depth` levels make.
peak_mb() { awk '{ print $1 / 1024 }' "$work/rss"; }
levels_per_second() { awk -v d="$1" -v t="$2" 'BEGIN { print d / t }'; }
