#!/usr/bin/env bash
# Deep trees for the project window's scan: the survey and every file read
# and converted in memory (bench_survey), on chains of folders, one file a
# level, at two depths and with long names, so that time and peak memory
# show whether they grow with the number of entries or with the square of
# the depth.
#   bench/deep_survey.sh BUILD_DIR
# DEEP_ROUNDS (default 3) is the number of rounds; the median time is shown.
set -euo pipefail
# shellcheck source=deep_chains.sh
. "$(dirname "$0")/deep_chains.sh"
deep_chains_start "deep survey bench" bench/bench_survey "$@"

echo
echo "Deep trees, the project window's scan: one file a level, $rounds rounds (median wall time, peak memory of the last)"
printf '%-8s %-6s %9s %9s %10s\n' levels name "median s" "peak MB" "levels/s"
for shape in "${deep_chain_shapes[@]}"; do
  read -r depth name_length <<<"$shape"
  name=$(printf '%*s' "$name_length" '' | tr ' ' d)
  src=$work/src-$depth-$name_length
  make_chain "$src" "$depth" "$name"
  t=$(median_rounds scan "$measured" "$src")
  grep -q "^$depth files, " "$work/log" ||
    { echo "deep survey bench: not every level was read:" >&2; tail -1 "$work/log" >&2; exit 1; }
  printf '%-8s %-6s %9.3f %9.1f %10.0f\n' "$depth" "$name_length B" "$t" \
    "$(peak_mb)" "$(levels_per_second "$depth" "$t")"
  rm -rf "$src"
done
