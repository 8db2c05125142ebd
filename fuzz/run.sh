#!/usr/bin/env bash
# Runs every fuzz target for a bounded time: FUZZ_SECONDS each (default 60),
# FUZZ_JOBS targets at once (default 1); FUZZ_TARGETS names a subset. Corpora
# and crash inputs stay under BUILD_DIR. Exits non-zero when any target reports
# a fault.
set -euo pipefail

build=${1:?usage: fuzz/run.sh BUILD_DIR}
seconds=${FUZZ_SECONDS:-60}
jobs=${FUZZ_JOBS:-1}
here=$(cd "$(dirname "$0")" && pwd)
read -r -a targets <<<"${FUZZ_TARGETS:-line_reader_fuzzer a51_filter_fuzzer delphi_filter_fuzzer cpp_filter_fuzzer literal_filter_fuzzer}"

work="$build/fuzz-runs"
mkdir -p "$work"

# The target's stored seed inputs (fuzz/seeds, replayed by make test) to start
# from; the first two bytes of an input are the target's choices, the rest the
# file.
seed() {
  local corpus=$1 target=$2
  [ -n "$(ls -A "$corpus" 2>/dev/null)" ] && return
  mkdir -p "$corpus"
  cp "$here/seeds/${target%_fuzzer}"/* "$corpus/"
  if [ -f "$here/../examples/blink.asm" ]; then
    { printf '\5\6'; cat "$here/../examples/blink.asm"; } >"$corpus/blink"
  fi
}

run_one() {
  local target=$1
  local corpus="$work/$target.corpus"
  local log="$work/$target.log"
  seed "$corpus" "$target"
  mkdir -p "$work/$target.crashes"
  local start=$SECONDS
  if "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -max_len=4096 \
      -print_final_stats=1 -artifact_prefix="$work/$target.crashes/" "$corpus" >"$log" 2>&1; then
    echo "$target: clean after $((SECONDS - start)) s, $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') runs"
  else
    echo "$target: FAULT after $((SECONDS - start)) s; log $log, inputs in $work/$target.crashes/"
    tail -n 40 "$log"
    return 1
  fi
}

status=0
pids=()
names=()
for target in "${targets[@]}"; do
  run_one "$target" &
  pids+=($!)
  names+=("$target")
  if [ "${#pids[@]}" -ge "$jobs" ]; then
    wait "${pids[0]}" || status=1
    pids=("${pids[@]:1}")
  fi
done
for pid in "${pids[@]}"; do
  wait "$pid" || status=1
done
exit $status
