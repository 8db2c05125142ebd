#!/usr/bin/env bash
# Deep trees for the project window's scan: the survey and every file read
# and converted in memory (bench_survey), on chains of folders, one file a
# level, at two depths and with long names, so that time and peak memory
# show whether they grow with the number of entries or with the square of
# the depth.
#   bench/deep_survey.sh BUILD_DIR
# DEEP_ROUNDS (default 3) is the number of rounds; the median time is shown.
set -euo pipefail

if [[ $# -ne 1 ]]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 64
fi
survey=$1/bench/bench_survey
maxrss=$1/bench/bench_maxrss
rounds=${DEEP_ROUNDS:-3}
for program in "$survey" "$maxrss"; do
  if [[ ! -x $program ]]; then
    echo "$program is missing: build $1 first" >&2
    exit 1
  fi
done
if [[ ! $rounds =~ ^[1-9][0-9]*$ ]]; then
  echo "DEEP_ROUNDS must be a positive whole number" >&2
  exit 64
fi
command -v perl >/dev/null || { echo "deep survey bench: perl is missing; skipped" >&2; exit 0; }

ram=/dev/shm
[[ -d $ram && -w $ram ]] || ram=${TMPDIR:-/tmp}
work=$(mktemp -d "$ram/mcuclean-survey-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The walk holds a descriptor a level; the deepest chain needs more than the usual 1024.
ulimit -n 20000 2>/dev/null || ulimit -n "$(ulimit -Hn)"

# DEPTH folders named NAME, one in the other, each holding f.c; no path names
# the deep ones, so perl goes down by chdir.
make_chain() {
  mkdir "$1"
  (cd "$1" && perl -e 'my ($depth, $name) = @ARGV;
    for (1 .. $depth) { mkdir $name or die; chdir $name or die;
      open my $f, ">", "f.c" or die; print $f "x; // c\n"; close $f }' "$2" "$3")
}
median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo
echo "Deep trees, the project window's scan: one file a level, $rounds rounds (median wall time, peak memory of the last)"
printf '%-8s %-6s %9s %9s %10s\n' levels name "median s" "peak MB" "levels/s"
for shape in "5000 1" "10000 1" "4000 200"; do
  read -r depth name_length <<<"$shape"
  name=$(printf '%*s' "$name_length" '' | tr ' ' d)
  src=$work/src-$depth-$name_length
  make_chain "$src" "$depth" "$name"
  times=
  for ((round = 0; round < rounds; round++)); do
    start=$EPOCHREALTIME
    "$maxrss" "$work/rss" "$survey" "$src" >"$work/log" 2>&1 ||
      { echo "deep survey bench: the scan failed:" >&2; tail -3 "$work/log" >&2; exit 1; }
    end=$EPOCHREALTIME
    times+=" $(echo "$start $end" | awk '{ printf "%.6f", $2 - $1 }')"
  done
  grep -q "^$depth files, " "$work/log" ||
    { echo "deep survey bench: not every level was read:" >&2; tail -1 "$work/log" >&2; exit 1; }
  t=$(echo "$times" | median)
  printf '%-8s %-6s %9.3f %9.1f %10.0f\n' "$depth" "$name_length B" "$t" \
    "$(awk '{ print $1 / 1024 }' "$work/rss")" "$(awk -v d="$depth" -v t="$t" 'BEGIN { print d / t }')"
  rm -rf "$src"
done
