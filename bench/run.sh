#!/bin/sh
# Prints a table of whole-program runs: for each program and image size, wall and CPU seconds and
# peak resident memory. Usage: sh bench/run.sh [BIN_DIR] [SIZES]  (default build/bin, and the
# sizes 64 1024 4096 8192). Work files go to bench/out/.
set -eu
bin=$(cd "${1:-build/bin}" && pwd)
sizes=${2:-"64 1024 4096 8192"}
mkdir -p bench/out
work=$(cd bench/out && pwd)
cd "$work"

echo "machine: $(uname -m), $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
printf '%-12s %-22s %10s %10s %10s\n' program input wall_s cpu_s peak_MiB

# row PROGRAM LABEL ARGS...: one measured run, in the work folder.
row() {
  program=$1 label=$2
  shift 2
  set -- $("$bin/measure" "$bin/$program" "$@")
  printf '%-12s %-22s %10s %10s %10s\n' "$program" "$label" "$1" "$2" "$3"
}

image() {  # image KIND SIZE: makes KIND_SIZE.pgm once
  [ -f "$1_$2.pgm" ] || "$bin/make_bench_image" "$1" "$2" "$2" "$1_$2.pgm"
}

for size in $sizes; do
  image discs "$size"
  image blobs "$size"
  image strokes "$size"
  image lines "$size"
  if [ -x "$bin/skeletonize" ]; then
    row skeletonize "discs ${size}" "discs_$size.pgm"
    row skeletonize "strokes ${size}" "strokes_$size.pgm"
  fi
  if [ -x "$bin/labeler" ] && [ "$size" -le 2048 ]; then
    row labeler "blobs ${size}" "blobs_$size.pgm"
  fi
  if [ -x "$bin/rotator" ]; then
    row rotator "strokes ${size} 30deg" "strokes_$size.pgm" 30
  fi
  if [ -x "$bin/houghplane" ]; then
    row houghplane "lines ${size}" "lines_$size.pgm"
    if [ -x "$bin/linedraw" ] && [ -f HoughPlane.pgm ]; then
      cp HoughPlane.pgm "plane_$size.pgm"
      row linedraw "lines ${size}" "lines_$size.pgm" "plane_$size.pgm"
    fi
  fi
done
if [ -x "$bin/labeler" ]; then
  image blobs 2048
  row labeler "blobs 2048" blobs_2048.pgm
fi
