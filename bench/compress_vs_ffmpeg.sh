#!/usr/bin/env bash
# The Object Compressor against ffmpeg on one object movie whose neighbouring
# views overlap (10 x 10 views of 320 x 240 cut from one picture, 24 pixels
# apart), as `vrexport make object --views` authors it:
#   - compression gain: 5 x 5 and 1 x 1 blocks at the same target size (half
#     the source's media), PSNR over all views (from their mean squared
#     error, as ffmpeg's psnr filter sums it up) of the frame ffmpeg shows
#     at each view's time against the source view;
#   - speed: `vrexport compress` (5 x 5 and 1 x 1 blocks) against `ffmpeg`
#     encoding the same frames with the same codec (SVQ1), run alternately,
#     medians over RUNS runs, per view.
# usage: bench/compress_vs_ffmpeg.sh [BUILD_DIR] (RUNS=5 and STEP=24, the views' offset
# in pixels, by default)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
runs=${RUNS:-5}
vrexport=$build/bin/vrexport
[ -x "$vrexport" ] || { echo "no $vrexport: build first" >&2; exit 1; }

columns=10 rows=10 views=100 step=${STEP:-24}
work=$(mktemp -d "${TMPDIR:-/tmp}/compress-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "making the source object movie ($columns x $rows views)..."
mkdir -p "$work/views"
ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=s=$((320 + step * columns))x$((240 + step * rows))" \
  -frames:v 1 "$work/picture.png"
i=0
for r in $(seq 0 $((rows - 1))); do
  for c in $(seq 0 $((columns - 1))); do
    ffmpeg -nostdin -v error -y -i "$work/picture.png" \
      -vf "crop=320:240:$((c * step)):$((r * step))" "$work/views/v$(printf %03d $i).png"
    i=$((i + 1))
  done
done
src=$work/source.mov
"$vrexport" make object "$src" --columns $columns --rows $rows --views "$work/views" >/dev/null
media_kb=$("$vrexport" compress --block 1 "$src" "$work/probe.mov" | sed 's/.*target \([0-9.]*\) KB.*/\1/')
target=$(awk -v m="$media_kb" 'BEGIN { printf "%.0f", m / 2 }')
echo "source: $(stat -c %s "$src") bytes, media $media_kb KB; target $target KB"

# psnr MOVIE: mean PSNR over the views of the frame shown at each view's time
# (views last 0.1 s; fps with upward rounding keeps the last frame that
# starts at or before each view's time).
psnr() {
  ffmpeg -nostdin -v info -i "$1" -i "$src" -filter_complex \
    "[0:v:0]fps=10:round=up,format=yuv420p[a];[1:v:0]fps=10:round=up,format=yuv420p[b];[a][b]psnr" \
    -f null - 2>&1 | sed -n 's/.*PSNR .*average:\([0-9.inf]*\).*/\1/p' | tail -1
}

for block in 1 5; do
  "$vrexport" compress --quiet --block $block --target-kb "$target" "$src" "$work/block$block.mov"
  size=$(stat -c %s "$work/block$block.mov")
  echo "blocks $block x $block: $size bytes ($(awk -v s="$size" -v t="$target" \
    'BEGIN { printf "%.2f", s / (t * 1000) }') of the target)," \
    "PSNR over all views $(psnr "$work/block$block.mov") dB"
done

# run NAME COMMAND...: appends the run's microseconds to $work/NAME.
run() {
  local name=$1 t0 t1
  shift
  t0=$(date +%s%N)
  "$@"
  t1=$(date +%s%N)
  echo "$(((t1 - t0) / 1000))" >>"$work/$name"
}
ffmpeg_encode() {
  ffmpeg -nostdin -v error -y -i "$src" -map 0:v:0 -c:v svq1 -pix_fmt yuv410p "$work/ffmpeg.mov"
}
cat "$src" >/dev/null
for i in $(seq "$runs"); do
  if [ $((i % 2)) -eq 1 ]; then
    run ffmpeg ffmpeg_encode
    run block5 "$vrexport" compress --quiet --block 5 --target-kb "$target" "$src" "$work/t5.mov"
    run block1 "$vrexport" compress --quiet --block 1 --target-kb "$target" "$src" "$work/t1.mov"
  else
    run block1 "$vrexport" compress --quiet --block 1 --target-kb "$target" "$src" "$work/t1.mov"
    run block5 "$vrexport" compress --quiet --block 5 --target-kb "$target" "$src" "$work/t5.mov"
    run ffmpeg ffmpeg_encode
  fi
done
median() { sort -n | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
reference=$(median <"$work/ffmpeg")
echo "ffmpeg SVQ1 encode: median $(awk -v t="$reference" -v n=$views 'BEGIN { printf "%.0f ms, %.2f ms per view", t / 1000, t / 1000 / n }') ($(stat -c %s "$work/ffmpeg.mov") bytes)"
for name in block5 block1; do
  t=$(median <"$work/$name")
  awk -v t="$t" -v r="$reference" -v n=$views -v name="$name" 'BEGIN {
    printf "vrexport compress %s: median %.0f ms, %.2f ms per view, %.2f x ffmpeg\n",
      name, t / 1000, t / 1000 / n, t / r }'
done
