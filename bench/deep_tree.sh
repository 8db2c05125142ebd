#!/usr/bin/env bash
# Deep trees: mcuclean-cli --tree on chains of folders, one file a level, at
# two depths and with long names, so that time and peak memory show whether
# they grow with the number of entries or with the square of the depth.
#   bench/deep_tree.sh BUILD_DIR
# DEEP_ROUNDS (default 3) is the number of rounds; the median time is shown.
set -euo pipefail
# shellcheck source=deep_chains.sh
. "$(dirname "$0")/deep_chains.sh"
deep_chains_start "deep tree bench" cli/mcuclean-cli "$@"

echo
echo "Deep trees: one file a level, $rounds rounds (median wall time, peak memory of the last)"
printf '%-8s %-6s %-8s %9s %9s %10s\n' levels name jobs "median s" "peak MB" "levels/s"
for shape in "${deep_chain_shapes[@]}"; do
  read -r depth name_length <<<"$shape"
  name=$(printf '%*s' "$name_length" '' | tr ' ' d)
  src=$work/src-$depth-$name_length
  make_chain "$src" "$depth" "$name"
  for jobs in default 1; do
    jobs_option=()
    [[ $jobs == default ]] || jobs_option=(--jobs "$jobs")
    t=$(median_rounds run "$measured" "${jobs_option[@]}" --tree "$src" "$work/out")
    grep -q "^$depth files: $depth cleaned," "$work/log" ||
      { echo "deep tree bench: not every level was written:" >&2; tail -1 "$work/log" >&2; exit 1; }
    printf '%-8s %-6s %-8s %9.3f %9.1f %10.0f\n' "$depth" "$name_length B" "$jobs" "$t" \
      "$(peak_mb)" "$(levels_per_second "$depth" "$t")"
  done
  rm -rf "$work/out" "$src"
done
