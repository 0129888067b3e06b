#!/bin/sh
# Whole runs of rotator, 30 degrees, on an 8192x8192 and a 64x64 blob image:
# `sh bench/rotator/measure.sh BIN_DIR [OUT_DIR]` prints "wall_s cpu_s peak_mib status" for each.
set -eu
bin=$(cd "$1" && pwd)
mkdir -p "${2:-bench/out/rotator}"
out=$(cd "${2:-bench/out/rotator}" && pwd)
cd "$out"
for side in 8192 64; do
  "$bin/make_bench_image" blobs "$side" "$side" "blobs$side.pgm"
  printf 'rotator %sx%s at 30 degrees: ' "$side" "$side"
  "$bin/measure" "$bin/rotator" "blobs$side.pgm" 30
done
