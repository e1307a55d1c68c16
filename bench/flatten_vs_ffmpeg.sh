#!/usr/bin/env bash
# Flatten against the references on the same movie: ~200 MB of motion JPEG
# in 2,000 samples, flattened by bench_flatten_movie
# and by `ffmpeg -c copy -movflags +faststart`, with `cp` of the same bytes
# as the floor. Runs each several times, alternating, and reports medians,
# the ratio to ffmpeg and the peak resident memory of each.
# usage: bench/flatten_vs_ffmpeg.sh [BUILD_DIR] (RUNS=5 by default)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
runs=${RUNS:-5}
driver=$build/bench/bench_flatten_movie
if [ ! -x "$driver" ]; then
  cmake -S "$root" -B "$build" -DVREXPORT_BENCH=ON >/dev/null
  cmake --build "$build" --target bench_flatten_movie -j 4 >/dev/null
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/flatten-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
src=$work/source.mov
echo "making the source movie..."
ffmpeg -v error -nostdin -y -f lavfi -i testsrc2=size=640x360:rate=25 \
  -vf noise=alls=12:allf=t -frames:v 2000 -c:v mjpeg -q:v 2 -f mov "$src"
bytes=$(stat -c %s "$src")
samples=$(ffprobe -v error -select_streams v:0 -show_entries stream=nb_frames -of csv=p=0 "$src")
echo "source: $bytes bytes, $samples video samples"

# run NAME COMMAND...: appends "seconds peak_kb" to $work/NAME.
run() {
  local name=$1
  shift
  local t0 t1
  t0=$(date +%s%N)
  /usr/bin/time -f "%M" -o "$work/$name.rss" "$@"
  t1=$(date +%s%N)
  echo "$(( (t1 - t0) / 1000 )) $(cat "$work/$name.rss")" >>"$work/$name"
}

cat "$src" >/dev/null  # warm the page cache for every contender alike
for i in $(seq "$runs"); do
  rm -f "$work"/out-*.mov
  run cp cp "$src" "$work/out-cp.mov"
  if [ $((i % 2)) -eq 1 ]; then
    run ffmpeg ffmpeg -v error -nostdin -y -i "$src" -map 0 -c copy -movflags +faststart "$work/out-ffmpeg.mov"
    run ours "$driver" "$src" "$work/out-ours.mov"
  else
    run ours "$driver" "$src" "$work/out-ours.mov"
    run ffmpeg ffmpeg -v error -nostdin -y -i "$src" -map 0 -c copy -movflags +faststart "$work/out-ffmpeg.mov"
  fi
done

# The copy must be a movie ffprobe reads with every sample.
got=$(ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets -of csv=p=0 "$work/out-ours.mov")
[ "$got" = "$samples" ] || { echo "our output has $got video packets, expected $samples"; exit 1; }

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
report() {
  local name=$1
  local t m
  t=$(cut -d' ' -f1 "$work/$name" | median)
  m=$(cut -d' ' -f2 "$work/$name" | sort -n | tail -1)
  awk -v n="$name" -v t="$t" -v m="$m" \
    'BEGIN {printf "%-8s median %8.3f s   peak RSS %7.1f MB\n", n, t / 1e6, m / 1024}'
  echo "$t" >"$work/$name.median"
}
echo "runs: $runs"
report cp
report ffmpeg
report ours
awk -v o="$(cat "$work/ours.median")" -v f="$(cat "$work/ffmpeg.median")" -v c="$(cat "$work/cp.median")" \
  'BEGIN {printf "ours / ffmpeg: %.2fx (target <= 1.5x); ours / cp: %.2fx\n", o / f, o / c}'
