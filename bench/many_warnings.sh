#!/usr/bin/env bash
# --warn on a file with many warnings against the default mode, paired: a
# generated C file in which one line in ten is replaced by a call whose
# string holds "//". The warnings go to /dev/null, so what is timed is
# finding and writing them, not a terminal.
#   bench/many_warnings.sh BUILD_DIR WORK_DIR MIB ROUNDS
set -euo pipefail

if [[ $# -ne 4 ]]; then
  echo "usage: $0 BUILD_DIR WORK_DIR MIB ROUNDS" >&2
  exit 64
fi
cli=$1/cli/mcuclean-cli
gen=$1/bench/bench_gen
work=$2
mib=$3
rounds=$4
src=$work/many-warnings.c
out=$work/many-warnings.out

"$gen" c "$mib" "$work/many-warnings.base" 2>/dev/null
awk 'NR % 10 == 0 { print "    puts(\"see http://example.org/x\"); // ok"; next } { print }' \
  "$work/many-warnings.base" >"$src"
rm -f "$work/many-warnings.base"
warnings=$("$cli" --any-suffix --warn --cpp "$src" "$out" 2>&1 >/dev/null | grep -c ': warning: ' || true)

seconds_of() {
  rm -f "$out"
  local start=$EPOCHREALTIME
  "$@" 2>/dev/null
  local end=$EPOCHREALTIME
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f\n", b - a }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

cat "$src" >/dev/null
plain=() warned=()
for ((round = 0; round < rounds; round++)); do
  # The order turns from round to round, so that neither always runs first.
  if ((round % 2 == 0)); then
    plain+=("$(seconds_of "$cli" --any-suffix --cpp "$src" "$out")")
    warned+=("$(seconds_of "$cli" --any-suffix --warn --cpp "$src" "$out")")
  else
    warned+=("$(seconds_of "$cli" --any-suffix --warn --cpp "$src" "$out")")
    plain+=("$(seconds_of "$cli" --any-suffix --cpp "$src" "$out")")
  fi
done
t_plain=$(printf '%s\n' "${plain[@]}" | median)
t_warned=$(printf '%s\n' "${warned[@]}" | median)
ratio=$(awk -v a="$t_plain" -v b="$t_warned" 'BEGIN { printf "%.2f", b / a }')
echo
echo "--warn with many warnings: $(stat -c %s "$src") bytes, $warnings warnings, $rounds paired rounds (median s)"
printf '  default %.3f s, --warn %.3f s: %s x the default mode'"'"'s time (goal <= 1.6: %s)\n' \
  "$t_plain" "$t_warned" "$ratio" "$(awk -v r="$ratio" 'BEGIN { print (r <= 1.6) ? "met" : "NOT met" }')"
rm -f "$src" "$out"
