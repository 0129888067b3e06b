#!/bin/sh
# binimg thin -j N on a batch of real-sized images against a shell loop over skeletonize and
# against GNU parallel running skeletonize, N jobs at a time. Wall seconds of each, and the
# speed-ups over the loop.
#
#   sh bench/binimg/batch.sh [BIN_DIR] [FILES] [JOBS]     (defaults: build/bin, 2000, every core)
#
# The batch holds FILES images, copies of 24 distinct ones (strokes, blobs and discs at 512, 1024,
# 1536 and 2048 pixels a side, made by make_bench_image), in a scratch folder under bench/out/,
# removed at the end (2000 files and the three sets of results take some 16 GB).
set -eu
bin=$(cd "${1:-build/bin}" && pwd)
files=${2:-2000}
jobs=${3:-$(nproc)}
out=bench/out/binimg_batch
rm -rf "$out"
mkdir -p "$out/in" "$out/loop" "$out/loop_thinned" "$out/par_thinned" "$out/thinned"
cd "$out"

i=0
for size in 512 1024 1536 2048; do
  for kind in strokes blobs discs strokes blobs strokes; do
    i=$((i + 1))
    "$bin/make_bench_image" "$kind" "$size" "$size" "distinct_$i.pgm"
  done
done
n=0
while [ "$n" -lt "$files" ]; do
  cp "distinct_$((n % i + 1)).pgm" "in/$(printf 'img%05d' "$n").pgm"
  n=$((n + 1))
done

now() { date +%s.%N; }
seconds() { echo "$1 $2" | awk '{ printf "%.2f", $2 - $1 }'; }

echo "load before: $(uptime)"
# The loop runs each image in a folder of its own and moves its Thinning.pgm out, as a script
# keeping every result would.
start=$(now)
for f in in/*.pgm; do
  name=${f#in/}
  mkdir "loop/$name"
  (cd "loop/$name" && "$bin/skeletonize" "../../$f" > /dev/null && mv Thinning.pgm "../../loop_thinned/$name")
done
loop=$(seconds "$start" "$(now)")

par=""
if command -v parallel > /dev/null 2>&1; then
  mkdir -p par
  start=$(now)
  # Each job in a folder of its own, since skeletonize writes Thinning.pgm where it runs; the
  # result moved out as in the loop.
  ls in/*.pgm | parallel --will-cite -j "$jobs" \
    "mkdir -p par/{#} && cd par/{#} && '$bin/skeletonize' ../../{} > /dev/null && mv Thinning.pgm ../../par_thinned/{/}"
  par=$(seconds "$start" "$(now)")
fi

start=$(now)
ls in/*.pgm | "$bin/binimg" thin -q -j "$jobs" --files-from - -O thinned
ours=$(seconds "$start" "$(now)")

echo "load after: $(uptime)"

# binimg's outputs are skeletonize's, every one of them.
for f in loop_thinned/*.pgm; do
  cmp "$f" "thinned/${f#loop_thinned/}"
done

echo "files $files, jobs $jobs"
echo "loop over skeletonize      $loop s"
[ -z "$par" ] || echo "parallel skeletonize       $par s  ($(echo "$loop $par" | awk '{ printf "%.1f", $1 / $2 }')x the loop)"
echo "binimg thin -j $jobs          $ours s  ($(echo "$loop $ours" | awk '{ printf "%.1f", $1 / $2 }')x the loop)"

# The batch and its results take gigabytes.
cd .. && rm -rf binimg_batch
