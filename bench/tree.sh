#!/usr/bin/env bash
# Whole trees: mcuclean-cli --tree against cp -r, a shell loop calling the
# single-file form once per file, and cloc --strip-comments, on a copy of a
# tree of real code (default /usr/include) on the RAM disk.
#   bench/tree.sh BUILD_DIR
# TREE_SOURCE (default /usr/include) is the tree, TREE_ROUNDS (default 5) the
# number of paired rounds, TREE_SAMPLE (default 20) makes the loop and cloc,
# which are far slower, run on every TREE_SAMPLE-th file only.
set -euo pipefail

if [[ $# -ne 1 ]]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 64
fi
cli=$1/cli/mcuclean-cli
tree_source=${TREE_SOURCE:-/usr/include}
rounds=${TREE_ROUNDS:-5}
sample_every=${TREE_SAMPLE:-20}
if [[ ! -x $cli ]]; then
  echo "$cli is missing: build $1 first" >&2
  exit 1
fi
if [[ ! -d $tree_source ]]; then
  echo "tree bench: $tree_source is not a folder; skipped" >&2
  exit 0
fi
if [[ ! $rounds =~ ^[1-9][0-9]*$ || ! $sample_every =~ ^[1-9][0-9]*$ ]]; then
  echo "TREE_ROUNDS and TREE_SAMPLE must be positive whole numbers" >&2
  exit 64
fi
have_cloc=1
command -v cloc >/dev/null || have_cloc=0

ram=/dev/shm
[[ -d $ram && -w $ram ]] || ram=${TMPDIR:-/tmp}
work=$(mktemp -d "$ram/mcuclean-tree-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

echo
echo "Whole trees: copying $tree_source to $work"
cp -r "$tree_source" "$work/full"
# The sample: every TREE_SAMPLE-th regular file in path order, same layout.
mkdir "$work/sample"
(cd "$work/full" && find . -type f | LC_ALL=C sort | awk -v n="$sample_every" 'NR % n == 1') \
  >"$work/sample.list"
(cd "$work/full" && tr '\n' '\0' <"$work/sample.list" | xargs -0 cp --parents -t "$work/sample")

count_files() { find "$1" -type f | wc -l; }
count_mb() { du -sb --apparent-size "$1" | awk '{ printf "%.1f", $1 / 1e6 }'; }

out=$work/out
log=$work/commands.log
src=
run_tree() { "$cli" --tree "$src" "$out" 2>>"$log"; }
run_cp() { cp -r "$src" "$out"; }
# What a user would write without --tree: folders first, then one
# mcuclean-cli per file whose suffix maps to a remover, cp for the rest.
run_loop() {
  mkdir "$out"
  (cd "$src" && find . -mindepth 1 -type d -print0) | (cd "$out" && xargs -0 -r mkdir -p)
  (cd "$src" && find . -type f -print0) | while IFS= read -r -d '' f; do
    case ${f,,} in
      *.asm | *.a51) r=a51 ;;
      *.pas | *.dpr | *.dpk | *.lpr | *.pp) r=delphi ;;
      *.c | *.h | *.cpp | *.cc | *.cxx | *.hpp | *.hh | *.hxx | *.inl | *.ino) r=cpp ;;
      *)
        cp -p "$src/$f" "$out/$f"
        continue
        ;;
    esac
    "$cli" --any-suffix "--$r" "$src/$f" "$out/$f" 2>>"$log"
  done
}
# cloc writes each stripped file into the current folder.
run_cloc() { mkdir "$out" && (cd "$out" && cloc --quiet --strip-comments=stripped "$src" >>"$log" 2>&1); }

seconds_of() {
  rm -rf "$out"
  local start=$EPOCHREALTIME
  "$@"
  local end=$EPOCHREALTIME
  rm -rf "$out"
  echo "$start $end" | awk '{ printf "%.6f\n", $2 - $1 }'
}
median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# An untimed run checks that the tree form wrote every file.
src=$work/full
rm -rf "$out"
run_tree
if [[ $(count_files "$out") != $(count_files "$src") ]]; then
  echo "tree bench: mcuclean-cli --tree wrote $(count_files "$out") files of $(count_files "$src")" >&2
  exit 1
fi
rm -rf "$out"

declare -A times
full_jobs=(tree cp)
sample_jobs=(tree loop)
((have_cloc)) && sample_jobs+=(cloc)
echo "Timing $rounds paired rounds (median wall time); load average $(cut -d ' ' -f 1-3 /proc/loadavg)"
for ((round = 0; round < rounds; round++)); do
  src=$work/full
  for ((i = 0; i < ${#full_jobs[@]}; i++)); do
    c=${full_jobs[(i + round) % ${#full_jobs[@]}]}
    times[full.$c]+=" $(seconds_of run_$c)"
  done
  src=$work/sample
  for ((i = 0; i < ${#sample_jobs[@]}; i++)); do
    c=${sample_jobs[(i + round) % ${#sample_jobs[@]}]}
    times[sample.$c]+=" $(seconds_of run_$c)"
  done
done
echo "load average after timing: $(cut -d ' ' -f 1-3 /proc/loadavg)"

full_files=$(count_files "$work/full")
full_mb=$(count_mb "$work/full")
sample_files=$(count_files "$work/sample")
sample_mb=$(count_mb "$work/sample")
declare -A label=([tree]="mcuclean-cli --tree" [cp]="cp -r" [loop]="shell loop" [cloc]="cloc --strip-comments")
row() {
  local set=$1 c=$2 files=$3 mb=$4
  local t
  t=$(echo "${times[$set.$c]}" | median)
  printf '%-8s %-22s %7s %8s %9.3f %9.0f %8.1f\n' "$set" "${label[$c]}" "$files" "$mb" "$t" \
    "$(awk -v f="$files" -v t="$t" 'BEGIN { print f / t }')" \
    "$(awk -v m="$mb" -v t="$t" 'BEGIN { print m / t }')"
}
echo
echo "full: $tree_source, $full_files files, $full_mb MB; sample: every ${sample_every}th file, $sample_files files, $sample_mb MB"
printf '%-8s %-22s %7s %8s %9s %9s %8s\n' tree command files MB "median s" "files/s" "MB/s"
for c in "${full_jobs[@]}"; do row full "$c" "$full_files" "$full_mb"; done
for c in "${sample_jobs[@]}"; do row sample "$c" "$sample_files" "$sample_mb"; done
((have_cloc)) || echo "sample   cloc --strip-comments  unavailable (cloc not installed)"

ratio() { awk -v a="$(echo "${times[$1]}" | median)" -v b="$(echo "${times[$2]}" | median)" 'BEGIN { printf "%.1f", a / b }'; }
verdict() { awk -v v="$1" -v g="$2" -v le="$3" 'BEGIN { ok = le ? v <= g : v >= g; print ok ? "met" : "NOT met" }'; }
echo
echo "Goals (the loop and cloc against mcuclean-cli --tree on the same sample):"
r=$(ratio full.tree full.cp)
echo "  --tree takes ${r} x the time of cp -r (goal <= 1.3: $(verdict "$r" 1.3 1))"
r=$(ratio sample.loop sample.tree)
echo "  --tree is ${r} x as fast as the shell loop (goal >= 20: $(verdict "$r" 20 0))"
if ((have_cloc)); then
  r=$(ratio sample.cloc sample.tree)
  echo "  --tree is ${r} x as fast as cloc (goal >= 20: $(verdict "$r" 20 0))"
fi
# The whole tree's time for the loop and cloc, scaled from the sample by files
# and by bytes: an estimate, not a measurement.
for c in loop cloc; do
  [[ $c == cloc && $have_cloc == 0 ]] && continue
  awk -v t="$(echo "${times[sample.$c]}" | median)" -v ff="$full_files" -v sf="$sample_files" \
    -v fm="$full_mb" -v sm="$sample_mb" -v name="${label[$c]}" -v tree="$(echo "${times[full.tree]}" | median)" \
    'BEGIN { byf = t * ff / sf; bym = t * fm / sm;
             printf "  %s on the whole tree, scaled from the sample: %.0f s by files, %.0f s by bytes (%.0f x / %.0f x the --tree time)\n", name, byf, bym, byf / tree, bym / tree }'
done

"$(dirname "$0")/deep_tree.sh" "$1"
