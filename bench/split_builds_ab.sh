#!/usr/bin/env bash
# Two or more builds of vrexport splitting the same 10-node tour of about
# 200 MB (the tour of split_vs_cp.sh), runs taken in turns so that a busy
# moment of a shared machine falls on all of them alike; cp of the tour in
# the same turns. Prints the fastest, the lower quartile and the median of
# each, and the median's ratio to cp's. Use it to tell what a change
# bought when single medians move by more than the change.
#
#   bench/split_builds_ab.sh [-m MODE] VREXPORT [VREXPORT...]   (RUNS=15 by default)
#
# MODE: preview (the Flattener with its default preview), no-preview
# (default), no-flatten.
set -euo pipefail

mode=no-preview
if [ "${1:-}" = -m ]; then
  mode=$2
  shift 2
fi
[ $# -ge 1 ] || { echo "usage: $0 [-m preview|no-preview|no-flatten] VREXPORT..." >&2; exit 2; }
for v in "$@"; do [ -x "$v" ] || { echo "no vrexport at $v" >&2; exit 2; }; done
runs=${RUNS:-15}

work=$(mktemp -d "${TMPDIR:-/tmp}/split-ab.XXXXXX")
trap 'rm -rf "$work"' EXIT

first=$1
. "$(dirname "$0")/split_tour.sh"
make_split_tour "$first" "$work"
tour=$work/tour.mov

split() {
  case $mode in
    preview) "$1" split "$tour" "$work/out/tour" --quiet ;;
    no-preview) "$1" split "$tour" "$work/out/tour" --quiet \
      --flatten-settings "$work/no-preview.settings" ;;
    no-flatten) "$1" split "$tour" "$work/out/tour" --quiet --no-flatten ;;
    *) echo "unknown mode $mode" >&2; exit 2 ;;
  esac
}

# once NAME COMMAND...: one run into an empty folder, after the earlier
# runs' data went to the disk; its milliseconds are added to NAME's list.
once() {
  local name=$1
  shift
  rm -rf "$work/out" && mkdir "$work/out"
  sync
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>"$work/err" || { echo "$name failed:" >&2; cat "$work/err" >&2; exit 1; }
  end=$(date +%s%N)
  echo "$name $(((end - start) / 1000))" >>"$work/times"
}

for ((i = 0; i <= runs; i++)); do
  [ "$i" -eq 0 ] && : >"$work/times"  # the first turn warms up and is dropped
  for ((b = 1; b <= $#; b++)); do once "build$b" split "${!b}"; done
  once cp cp "$tour" "$work/out/copy.mov"
  [ "$i" -eq 0 ] && : >"$work/times"
done

stats() {  # NAME: "min p25 median" in ms
  awk -v n="$1" '$1 == n { print $2 }' "$work/times" | sort -n |
    awk '{ v[NR] = $1 } END { printf "%.1f %.1f %.1f", v[1] / 1000, v[int((NR + 3) / 4)] / 1000, v[int((NR + 1) / 2)] / 1000 }'
}
read -r _ _ cpmed <<<"$(stats cp)"
echo "split $mode, $runs runs each, in turns"
printf '%-8s %9s %9s %9s %8s  %s\n' "" "min ms" "p25 ms" "median ms" "vs cp" ""
for ((b = 1; b <= $#; b++)); do
  read -r lo q med <<<"$(stats "build$b")"
  printf '%-8s %9s %9s %9s %7.2fx  %s\n' "build$b" "$lo" "$q" "$med" \
    "$(awk -v a="$med" -v c="$cpmed" 'BEGIN { print a / c }')" "${!b}"
done
read -r lo q med <<<"$(stats cp)"
printf '%-8s %9s %9s %9s %7.2fx\n' cp "$lo" "$q" "$med" 1
