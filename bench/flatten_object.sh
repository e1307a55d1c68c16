#!/usr/bin/env bash
# Flattening object movies with `vrexport flatten`, side by side with
# `ffmpeg -c copy -movflags +faststart` and `cp` on the same file: median
# wall time of RUNS runs each, the ratios, and the peak resident memory
# (/usr/bin/time). A second-generation object of 36 x 10 views in 2 states
# (720 uncompressed views, about 125 MB), one of a quarter of that, and a
# first-generation object of 36 x 10 views show that the memory does not
# grow with the movie.
#
# vrexport closes its output with the data synced to the disk, ffmpeg does
# not; "ffmpeg + sync" is ffmpeg followed by `sync FILE`, the same promise.
#
#   bench/flatten_object.sh [path/to/vrexport]   (RUNS=5 by default)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
vrexport=${1:-$here/build/bin/vrexport}
runs=${RUNS:-5}
for tool in ffmpeg /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 2; }
done
[ -x "$vrexport" ] || { echo "no vrexport at $vrexport (build first)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/flatten-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

make_object() {  # out, kind, rows, states
  if [ "$2" = object ]; then
    "$vrexport" make object "$1" --columns 36 --rows "$3" --states "$4" --tilt -90,90 \
      --codec raw --view 95,0 >/dev/null
  else
    "$vrexport" make object1 "$1" --columns 36 --rows "$3" --tilt -90,90 --codec raw \
      --size 240x180 --view 95,0 >/dev/null
  fi
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# run LABEL OUT COMMAND...: RUNS timed runs after one warm-up, each on a
# fresh output; prints "label median_seconds peak_kb".
run() {
  local label=$1 out=$2
  shift 2
  rm -f "$out"
  "$@" >/dev/null 2>&1
  local times=() peak=0
  for ((i = 0; i < runs; i++)); do
    rm -f "$out"
    sync
    local start end kb
    start=$(date +%s%N)
    /usr/bin/time -f "%M" -o "$work/rss" "$@" >/dev/null 2>"$work/err" ||
      { echo "$label failed:" >&2; cat "$work/err" >&2; exit 1; }
    end=$(date +%s%N)
    times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", (b - a) / 1e9 }')")
    kb=$(tail -1 "$work/rss")
    ((kb > peak)) && peak=$kb
  done
  printf '%s %s %s\n' "$label" "$(printf '%s\n' "${times[@]}" | median)" "$peak"
}

report() {  # lines of "label seconds kb"; ratios against the ffmpeg lines
  awk '
    { label[NR] = $1; t[NR] = $2; kb[NR] = $3; if ($1 == "ffmpeg") ff = $2; if ($1 == "ffmpeg+sync") ffs = $2 }
    END {
      printf "%-22s %10s %10s %12s %10s\n", "", "median s", "peak MB", "vs ffmpeg", "vs +sync"
      for (i = 1; i <= NR; i++)
        printf "%-22s %10.3f %10.1f %11.2fx %9.2fx\n", label[i], t[i], kb[i] / 1024, t[i] / ff, t[i] / ffs
    }'
}

bench_object() {  # kind, rows, states
  local source=$work/object.mov
  make_object "$source" "$1" "$2" "$3"
  local bytes
  bytes=$(stat -c %s "$source")
  echo "$1: $((36 * $2 * $3)) views, $((bytes / 1000000)) MB, $runs runs each"
  {
    run vrexport "$work/flat.mov" "$vrexport" flatten "$source" "$work/flat.mov" --quiet
    run ffmpeg "$work/ff.mov" ffmpeg -v error -nostdin -y -i "$source" -map 0 -c copy -movflags +faststart "$work/ff.mov"
    run ffmpeg+sync "$work/ff.mov" sh -c 'ffmpeg -v error -nostdin -y -i "$1" -map 0 -c copy -movflags +faststart "$2" && sync "$2"' sh "$source" "$work/ff.mov"
    run cp "$work/copy.mov" cp "$source" "$work/copy.mov"
  } | report
  rm -f "$source" "$work"/*.mov
  echo
}

bench_object object 10 2
bench_object object 5 1
bench_object object1 10 1
