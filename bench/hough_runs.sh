#!/bin/sh
# Whole runs of houghplane and linedraw, timed by bench/measure: `sh bench/hough_runs.sh BIN_DIR`.
# Prints one line per case: wall seconds, CPU seconds, peak resident MiB, exit status.
set -eu
bin=$(cd "$1" && pwd)
work=$(dirname "$0")/out/hough
mkdir -p "$work"
cd "$work"
"$bin/make_bench_image" lines 64 64 lines64.pgm
"$bin/make_bench_image" lines 2048 2048 lines2048.pgm
"$bin/make_bench_image" lines 4096 4096 lines4096.pgm
"$bin/make_bench_plane" 100 0 plane100.pgm
"$bin/make_bench_plane" 100 20000 plane20100.pgm

# case LABEL PROGRAM ARGS...: one measured run.
case_() {
  label=$1
  shift
  printf '%-46s %s\n' "$label" "$("$bin/measure" "$bin/$@")"
}
echo "case                                           wall_s cpu_s peak_mib status"
case_ "houghplane 64x64 lines" houghplane lines64.pgm
case_ "houghplane 2048x2048 lines" houghplane lines2048.pgm
case_ "houghplane 2048x2048 lines, raw" houghplane lines2048.pgm raw
case_ "linedraw 64x64, 100 peaks" linedraw lines64.pgm plane100.pgm
case_ "linedraw 4096x4096, 100 peaks" linedraw lines4096.pgm plane100.pgm
case_ "linedraw 4096x4096, 100 peaks + 20000 drawn" linedraw lines4096.pgm plane20100.pgm
