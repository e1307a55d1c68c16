#!/usr/bin/env bash
# Splitting a 10-node tour of about 200 MB with `vrexport split`, side by
# side with copying its bytes once with `cp`: median wall time of RUNS runs
# each (after one warm-up, each into an empty folder), and the ratio to cp.
# Three splits: through the Flattener with its default preview, through the
# Flattener without a preview, and with the platform's plain flatten
# (--no-flatten).
#
# Neither the splits nor cp wait for the disk: both leave writing back to
# the file system. "cp+sync" (cp followed by `sync FILE`) shows what waiting
# for the disk would cost.
#
#   bench/split_vs_cp.sh [path/to/vrexport]   (RUNS=5 by default)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
vrexport=${1:-$here/build/bin/vrexport}
runs=${RUNS:-5}
[ -x "$vrexport" ] || { echo "no vrexport at $vrexport (build first)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/split-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

. "$here/bench/split_tour.sh"
make_split_tour "$vrexport" "$work"
tour=$work/tour.mov

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

labels=(split split-no-preview split-no-flatten cp cp+sync)
run_one() {
  case $1 in
    split) "$vrexport" split "$tour" "$work/out/tour" --quiet ;;
    split-no-preview)
      "$vrexport" split "$tour" "$work/out/tour" --quiet \
        --flatten-settings "$work/no-preview.settings"
      ;;
    split-no-flatten) "$vrexport" split "$tour" "$work/out/tour" --quiet --no-flatten ;;
    cp) cp "$tour" "$work/out/copy.mov" ;;
    cp+sync) cp "$tour" "$work/out/copy.mov" && sync "$work/out/copy.mov" ;;
  esac
}

# once LABEL: one run into an empty folder $work/out, after the earlier
# runs' data went to the disk; prints the seconds it took.
once() {
  rm -rf "$work/out" && mkdir "$work/out"
  sync
  local start end
  start=$(date +%s%N)
  run_one "$1" >/dev/null 2>"$work/err" ||
    { echo "$1 failed:" >&2; cat "$work/err" >&2; exit 1; }
  end=$(date +%s%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f\n", (b - a) / 1e9 }'
}

echo "tour: 10 panorama nodes, $(($(stat -c %s "$tour") / 1000000)) MB, $runs runs each"
# One warm-up each, then the runs taken in turns, so that a busy moment of
# the machine falls on all of them alike.
for label in "${labels[@]}"; do once "$label" >/dev/null; done
for ((i = 0; i < runs; i++)); do
  for label in "${labels[@]}"; do echo "$label $(once "$label")" >>"$work/times"; done
done
for label in "${labels[@]}"; do
  printf '%s %s\n' "$label" "$(awk -v l="$label" '$1 == l { print $2 }' "$work/times" | median)"
done | awk '
  { label[NR] = $1; t[NR] = $2; if ($1 == "cp") cp = $2; if ($1 == "cp+sync") cps = $2 }
  END {
    printf "%-18s %10s %10s %10s\n", "", "median s", "vs cp", "vs +sync"
    for (i = 1; i <= NR; i++)
      printf "%-18s %10.3f %9.2fx %9.2fx\n", label[i], t[i], t[i] / cp, t[i] / cps
  }'
