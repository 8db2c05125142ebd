#!/usr/bin/env bash
# File-level benchmarks of mcuclean-cli against cat, sed and gcc -E on
# generated sources, its peak memory on long and short lines, then the
# in-memory filter benchmarks. Files live on the RAM disk where there is one:
# some disk file systems let cat clone extents instead of copying, which would
# make "x cat" meaningless.
#   bench/run.sh BUILD_DIR
# BENCH_MB (default 256) sets the size of each generated file in MiB,
# BENCH_ROUNDS (default 7) the number of paired rounds, BENCH_MIN_TIME (default
# 0.2) the seconds each in-memory benchmark runs at least, BENCH_CPUS (default
# none) the processors the run is pinned to.
set -euo pipefail

if [[ $# -ne 1 ]]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 64
fi
build=$1
# BENCH_CPUS pins the whole run, and so every command timed, to those
# processors (taskset's list, e.g. 0,1), so that a larger machine can be
# measured as a small one.
if [[ -n ${BENCH_CPUS:-} && -z ${BENCH_PINNED:-} ]]; then
  echo "Pinned to processors $BENCH_CPUS"
  BENCH_PINNED=1 exec taskset -c "$BENCH_CPUS" "$0" "$@"
fi
mb=${BENCH_MB:-256}
rounds=${BENCH_ROUNDS:-7}
min_time=${BENCH_MIN_TIME:-0.2}
cli=$build/cli/mcuclean-cli
gen=$build/bench/bench_gen
strip_bench=$build/bench/strip_bench
maxrss_wrapper=$build/bench/bench_maxrss
for program in "$cli" "$gen" "$strip_bench" "$maxrss_wrapper"; do
  if [[ ! -x $program ]]; then
    echo "$program is missing: build $build with -DMCUCLEAN_BUILD_BENCH=ON first" >&2
    exit 1
  fi
done
if [[ ! $mb =~ ^[1-9][0-9]*$ || ! $rounds =~ ^[1-9][0-9]*$ ]]; then
  echo "BENCH_MB and BENCH_ROUNDS must be positive whole numbers" >&2
  exit 64
fi
if ((mb < 256)); then
  echo "note: BENCH_MB=$mb; the goals are stated for files of 256 MiB or more" >&2
fi
have_gcc=1
command -v gcc >/dev/null || have_gcc=0

# A remover that aborts must not leave a core file of a 256 MiB run behind.
ulimit -c 0

# Input and output share one file system, so no copy crosses devices.
if [[ -d /dev/shm && -w /dev/shm ]]; then
  work=$(mktemp -d /dev/shm/mcuclean-bench.XXXXXX)
  echo "Working on the RAM disk: $work"
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/mcuclean-bench.XXXXXX")
  echo "No RAM disk (/dev/shm); working in $work, where cat may clone instead of copy"
fi
trap 'rm -rf "$work"' EXIT

echo "Generating three files of $mb MiB in $work"
"$gen" a51 "$mb" "$work/src.a51"
"$gen" delphi "$mb" "$work/src.pas"
"$gen" c "$mb" "$work/src.c"

out=$work/out
src=
flag=
sed_script=

# Their messages (mcuclean-cli's completion message, gcc's warnings) go to a log.
log=$work/commands.log
run_cli() { "$cli" --any-suffix "--$flag" "$src" "$out" 2>>"$log"; }
run_literals() { "$cli" --literals --any-suffix "--$flag" "$src" "$out" 2>>"$log"; }
run_allcomments() { "$cli" --all-comments --any-suffix "--$flag" "$src" "$out" 2>>"$log"; }
run_warn() { "$cli" --warn --any-suffix "--$flag" "$src" "$out" 2>/dev/null; }
run_cat() { cat "$src" >"$out" 2>>"$log"; }
run_sed() { sed "$sed_script" "$src" >"$out" 2>>"$log"; }
run_gcc() { gcc -fpreprocessed -dD -E -P "$src" >"$out" 2>>"$log"; }

# Seconds one command takes, wall clock. The previous output is removed first,
# outside the timing, so that no command pays for truncating another's file.
seconds_of() {
  rm -f "$out"
  local start=$EPOCHREALTIME
  "$@"
  local end=$EPOCHREALTIME
  echo "$start $end" | awk '{ printf "%.6f\n", $2 - $1 }'
}

median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Peak resident memory of one mcuclean-cli run, in KiB.
peak_kib() {
  rm -f "$out"
  if [[ -x /usr/bin/time ]]; then
    /usr/bin/time -f %M -o "$work/rss" "$cli" --any-suffix "--$flag" "$src" "$out" 2>>"$log"
  else
    "$maxrss_wrapper" "$work/rss" "$cli" --any-suffix "--$flag" "$src" "$out" 2>>"$log"
  fi
  tail -n 1 "$work/rss"
}

declare -A status median_s peak extra
results=()

# One remover: an untimed run of each command warms the page cache and checks
# that it works, then every round runs each command once, the order turning
# from round to round so that none always runs right after the same other one.
measure() {
  local name=$1 reference=$2
  shift 2
  local commands=(cli cat "$reference" "$@")
  extra[$name]="$*"
  local lines
  lines=$(wc -l <"$src")
  cat "$src" >/dev/null
  for c in "${commands[@]}"; do
    rm -f "$out"
    if [[ $c == gcc && $have_gcc == 0 ]]; then
      status[$name.$c]="unavailable (gcc not installed)"
    elif : >"$log" && (run_$c) 2>/dev/null; then
      local got
      got=$( (wc -l <"$out") 2>/dev/null || echo "no")
      if [[ $got == "$lines" ]]; then
        status[$name.$c]=ok
      elif [[ $c == gcc ]]; then
        status[$name.$c]=ok  # gcc -P drops blank lines, so its count differs
      else
        status[$name.$c]="unavailable (wrote $got lines for $lines)"
      fi
    else
      status[$name.$c]="unavailable (exit status $?: $( (grep -m 1 . "$log" || true) | cut -c 1-60))"
    fi
  done
  local -A times
  local round i c
  for ((round = 0; round < rounds; round++)); do
    for ((i = 0; i < ${#commands[@]}; i++)); do
      c=${commands[(i + round) % ${#commands[@]}]}
      [[ ${status[$name.$c]} == ok ]] || continue
      times[$c]+=" $(seconds_of run_$c)"
    done
  done
  for c in "${commands[@]}"; do
    [[ ${status[$name.$c]} == ok ]] && median_s[$name.$c]=$(echo "${times[$c]}" | median)
  done
  if [[ ${status[$name.cli]} == ok ]]; then
    peak[$name]=$(peak_kib)
  fi
  rm -f "$out"
  results+=("$name")
}

# Other work on the machine slows every command; the load shows how much.
echo "Timing $rounds paired rounds per remover (median wall time); load average $(cut -d ' ' -f 1-3 /proc/loadavg)"
src=$work/src.a51 flag=a51 sed_script='s/;.*//'
measure a51 sed literals warn
src=$work/src.pas flag=delphi sed_script='s#//.*##'
measure delphi sed literals allcomments warn
src=$work/src.c flag=cpp
measure cpp gcc literals warn

mib_of() { awk -v b="$(stat -c %s "$1")" 'BEGIN { printf "%.1f", b / 1048576 }'; }
declare -A size_mib=([a51]=$(mib_of "$work/src.a51") [delphi]=$(mib_of "$work/src.pas") [cpp]=$(mib_of "$work/src.c"))
declare -A reference=([a51]=sed [delphi]=sed [cpp]=gcc)

echo
printf '%-7s %-18s %10s %9s %10s %10s\n' remover command "median s" "MiB/s" "time/cat" "x sed/gcc"
for name in "${results[@]}"; do
  ref=${reference[$name]}
  for c in cli cat "$ref" ${extra[$name]}; do
    label=$c
    [[ $c == cli ]] && label=mcuclean-cli
    [[ $c == gcc ]] && label="gcc -E"
    [[ $c == literals || $c == warn ]] && label="cli --$c"
    [[ $c == allcomments ]] && label="cli --all-comments"
    if [[ ${status[$name.$c]} != ok ]]; then
      printf '%-7s %-18s %s\n' "$name" "$label" "${status[$name.$c]}"
      continue
    fi
    t=${median_s[$name.$c]}
    # The time as a multiple of cat's, and how many times as fast as the
    # reference tool.
    vs_cat=-
    [[ ${status[$name.cat]} == ok ]] && vs_cat=$(awk -v a="${median_s[$name.cat]}" -v b="$t" 'BEGIN { printf "%.2f", b / a }')
    vs_ref=-
    [[ ${status[$name.$ref]} == ok ]] && vs_ref=$(awk -v a="${median_s[$name.$ref]}" -v b="$t" 'BEGIN { printf "%.2f", a / b }')
    printf '%-7s %-18s %10.3f %9.0f %10s %10s\n' "$name" "$label" "$t" \
      "$(awk -v m="${size_mib[$name]}" -v t="$t" 'BEGIN { print m / t }')" "$vs_cat" "$vs_ref"
  done
done

echo "load average after timing: $(cut -d ' ' -f 1-3 /proc/loadavg)"
echo
echo "Goals (mcuclean-cli; time/cat is a multiple of cat's time, x sed/gcc a speed ratio, peak memory is max RSS):"
verdict() { awk -v v="$1" -v g="$2" 'BEGIN { print (v + 0 >= g + 0) ? "met" : "NOT met" }'; }
at_most() { awk -v v="$1" -v g="$2" 'BEGIN { print (v + 0 <= g + 0) ? "met" : "NOT met" }'; }
for name in "${results[@]}"; do
  if [[ ${status[$name.cli]} != ok ]]; then
    echo "  $name: mcuclean-cli ${status[$name.cli]}"
    continue
  fi
  t=${median_s[$name.cli]}
  ref=${reference[$name]}
  line="  $name: peak ${peak[$name]} KiB"
  if [[ ${status[$name.cat]} == ok ]]; then
    r=$(awk -v a="${median_s[$name.cat]}" -v b="$t" 'BEGIN { printf "%.2f", b / a }')
    goal=1.25
    [[ $name == cpp ]] && goal=1.35
    line+="; ${r} x cat's time (goal <= $goal: $(at_most "$r" $goal))"
  fi
  if [[ ${status[$name.$ref]} == ok ]]; then
    r=$(awk -v a="${median_s[$name.$ref]}" -v b="$t" 'BEGIN { printf "%.2f", a / b }')
    if [[ $ref == sed ]]; then
      line+="; ${r} x sed (goal >= 10: $(verdict "$r" 10))"
    else
      line+="; ${r} x gcc -E (goal > 1: $(awk -v v="$r" 'BEGIN { print (v > 1) ? "met" : "NOT met" }'))"
    fi
  fi
  if [[ $name != cpp ]]; then
    line+="; memory (goal < 16384 KiB: $(awk -v v="${peak[$name]}" 'BEGIN { print (v < 16384) ? "met" : "NOT met" }'))"
  fi
  echo "$line"
  # The language-aware modes against the default mode, and against gcc -E.
  for c in ${extra[$name]}; do
    if [[ ${status[$name.$c]} != ok ]]; then
      echo "  $name --$c: ${status[$name.$c]}"
      continue
    fi
    r=$(awk -v a="$t" -v b="${median_s[$name.$c]}" 'BEGIN { printf "%.2f", b / a }')
    option=$c
    [[ $c == allcomments ]] && option=all-comments
    goal=1.3
    [[ $c == warn ]] && goal=1.6
    line="  $name --$option: ${r} x the default mode's time (goal <= $goal: $(at_most "$r" $goal))"
    if [[ $ref == gcc && ${status[$name.gcc]} == ok ]]; then
      r=$(awk -v a="${median_s[$name.gcc]}" -v b="${median_s[$name.$c]}" 'BEGIN { printf "%.1f", a / b }')
      line+="; ${r} x gcc -E (goal >= 20: $(verdict "$r" 20))"
    fi
    echo "$line"
  done
done

# Peak memory on a single long line and on many short ones, every remover.
rm -f "$work/src.a51" "$work/src.pas" "$work/src.c"
long_bytes=50000000
head -c "$long_bytes" /dev/zero | tr '\0' 'x' >"$work/long.txt"
printf ' ; // /* c */\n' >>"$work/long.txt"
"$gen" c 200 "$work/short.txt" 2>/dev/null
echo
echo "Peak memory (max RSS): one line of $long_bytes bytes, and 200 MiB of short lines"
printf '%-7s %14s %14s\n' remover "long line KiB" "short KiB"
long_goal=$((3 * long_bytes / 1024 + 16384))
for flag in a51 delphi cpp; do
  src=$work/long.txt
  long_kib=$(peak_kib)
  src=$work/short.txt
  short_kib=$(peak_kib)
  printf '%-7s %14s %14s\n' "$flag" "$long_kib" "$short_kib"
  echo "  $flag: long line $(at_most "$long_kib" $long_goal) (goal <= 3 x the line + 16 MiB = $long_goal KiB); short lines $(at_most "$short_kib" 16384) (goal <= 16384 KiB)"
done
rm -f "$work/long.txt" "$work/short.txt" "$out"

# One long line of each shape that made a scan look back or keep something
# per marker: time and peak memory at two sizes.
"$(dirname "$0")/long_lines.sh" "$build" "$work"

# Keeping comments on the same kinds of shapes, and --warn on a file that
# warns on one line in ten.
"$(dirname "$0")/keep_flags.sh" "$build" "$work"
"$(dirname "$0")/many_warnings.sh" "$build" "$work" "$mb" "$rounds"

# A --keep pattern that makes backtracking engines take exponential time on a
# comment of 'a' bytes without a 'b': the time must grow with the line, no
# faster.
echo
echo "--keep '(a*)*b' against one comment line of N 'a' bytes (A51)"
printf '%12s %10s %10s\n' bytes seconds "MiB/s"
first_rate=
for size in 1048576 4194304 16777216; do
  { printf '; '; head -c "$size" /dev/zero | tr '\0' 'a'; printf '\n'; } >"$work/aaa.asm"
  src=$work/aaa.asm
  t=$(seconds_of "$cli" --keep '(a*)*b' --a51 "$src" "$out" 2>>"$log")
  rate=$(awk -v b="$size" -v t="$t" 'BEGIN { printf "%.1f", b / 1048576 / t }')
  printf '%12s %10.3f %10s\n' "$size" "$t" "$rate"
  first_rate=${first_rate:-$rate}
  last_rate=$rate
done
echo "  linear: $(awk -v a="$first_rate" -v b="$last_rate" 'BEGIN { print (b * 2 >= a ? "met" : "NOT met") }') (goal: MiB/s at 16 MiB at least half that at 1 MiB)"
rm -f "$work/aaa.asm" "$out"

echo
echo "In-memory filters (strip_bench)"
"$strip_bench" --benchmark_min_time="$min_time"
"$(dirname "$0")/tree.sh" "$build"
"$(dirname "$0")/deep_survey.sh" "$build"
