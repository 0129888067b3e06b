#!/bin/sh
# Prints a table of whole-program runs: for each program and image size, wall and CPU seconds and
# peak resident memory. Where OpenCV with its contrib modules is installed, rows of OpenCV doing
# the same job on the same file follow skeletonize, labeler and rotator, with the ratio of the two
# runs (whole process against whole process: both read and write the PGM). A last block sets
# reading plus writing the largest image beside copying its file with cp.
#
# Usage: sh bench/run.sh [--install-opencv] [--no-opencv] [BIN_DIR] [SIZES]
#   BIN_DIR  the built programs (default build/bin); SIZES default "64 1024 4096 8192".
#   --install-opencv  as root, apt-get install libopencv-contrib-dev first when it is missing.
#   --no-opencv       leave the OpenCV rows out.
# Work files go to bench/out/. Nothing else in the suite needs OpenCV.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
install_opencv=no
use_opencv=yes
while [ $# -gt 0 ]; do
  case $1 in
    --install-opencv) install_opencv=yes ;;
    --no-opencv) use_opencv=no ;;
    --*)
      echo "unknown option $1" >&2
      exit 2
      ;;
    *) break ;;
  esac
  shift
done
bin=$(cd "${1:-build/bin}" && pwd)
sizes=${2:-"64 1024 4096 8192"}
mkdir -p bench/out
work=$(cd bench/out && pwd)
cd "$work"

# The OpenCV comparison programs, built here with the system compiler when the headers are there.
opencv_headers() {
  [ -f /usr/include/opencv4/opencv2/ximgproc.hpp ]
}
opencv=""
if [ "$use_opencv" = yes ]; then
  if [ "$install_opencv" = yes ] && ! opencv_headers; then
    if [ "$(id -u)" -ne 0 ]; then
      echo "--install-opencv needs root" >&2
      exit 2
    fi
    echo "installing libopencv-contrib-dev (log in bench/out/apt.log)"
    DEBIAN_FRONTEND=noninteractive apt-get update >apt.log 2>&1
    DEBIAN_FRONTEND=noninteractive apt-get install -y libopencv-contrib-dev >>apt.log 2>&1
  fi
  if opencv_headers; then
    # libopencv-contrib-dev alone has no pkg-config file (libopencv-dev brings it); the modules
    # used are named either way, and --as-needed keeps the process from loading the others.
    if pkg-config --exists opencv4 2>/dev/null; then
      cflags=$(pkg-config --cflags opencv4)
    else
      cflags=-I/usr/include/opencv4
    fi
    mkdir -p opencv
    opencv=$work/opencv
    for source in "$here"/opencv/*.cpp; do
      name=$(basename "$source" .cpp)
      # shellcheck disable=SC2086
      if ! g++ -std=c++17 -O2 $cflags "$source" -o "opencv/$name" -Wl,--as-needed \
        -lopencv_ximgproc -lopencv_imgcodecs -lopencv_imgproc -lopencv_core; then
        echo "cannot build the OpenCV programs: no OpenCV rows" >&2
        opencv=""
        break
      fi
    done
  fi
fi

echo "machine: $(uname -m), $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), $(awk '/MemTotal/ {printf "%.1f GiB", $2 / 1048576}' /proc/meminfo)"
[ -n "$opencv" ] && echo "OpenCV rows: opencv/NAME (bench/opencv/NAME.cpp); ratio = OpenCV time / binimg time"
printf '%-16s %-22s %9s %9s %9s  %s\n' program input wall_s cpu_s peak_MiB ratio

# measured COMMAND ARGS...: one run in the work folder; sets wall, cpu, peak and status.
measured() {
  # shellcheck disable=SC2046  # the four fields, split on purpose
  set -- $("$bin/measure" "$@")
  wall=$1 cpu=$2 peak=$3 status=$4
}

line() {  # line NAME LABEL NOTE
  if [ "$status" -ne 0 ]; then
    set -- "$1" "$2" "$3 (exit $status)"
  fi
  printf '%-16s %-22s %9s %9s %9s  %s\n' "$1" "$2" "$wall" "$cpu" "$peak" "$3"
}

ratio() {  # ratio A B: A / B to one decimal, "-" when B rounds to zero
  awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.1f", a / b; else printf "-" }'
}

# row PROGRAM LABEL ARGS...: a run of a suite program; its times are kept for the OpenCV row.
row() {
  program=$1 label=$2
  shift 2
  measured "$bin/$program" "$@"
  line "$program" "$label" ""
  last=$program last_wall=$wall last_cpu=$cpu
}

# cv_row NAME LABEL ARGS...: the OpenCV program NAME on the same file as the row before it.
cv_row() {
  [ -n "$opencv" ] || return 0
  name=$1 label=$2
  shift 2
  measured "$opencv/$name" "$@"
  line "opencv/$name" "$label" "$(ratio "$wall" "$last_wall")x wall, $(ratio "$cpu" "$last_cpu")x cpu of $last"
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
    # OpenCV's thinning scans the whole image on each of its passes: at 8192 the discs take it
    # tens of minutes, so it stops at 4096 there.
    [ "$size" -gt 4096 ] || cv_row thinning "discs ${size}" "discs_$size.pgm"
    row skeletonize "strokes ${size}" "strokes_$size.pgm"
    cv_row thinning "strokes ${size}" "strokes_$size.pgm"
  fi
  if [ -x "$bin/labeler" ] && [ "$size" -le 2048 ]; then
    row labeler "blobs ${size}" "blobs_$size.pgm"
    cv_row components "blobs ${size}" "blobs_$size.pgm"
  fi
  if [ -x "$bin/rotator" ]; then
    row rotator "strokes ${size} 30deg" "strokes_$size.pgm" 30
    cv_row warp "strokes ${size} 30deg" "strokes_$size.pgm" 30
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
  cv_row components "blobs 2048" blobs_2048.pgm
fi

# Reading plus writing the largest image (the suite's reader and writer in one process, mean of
# its benchmark's runs) against cp of a file of that size (the fastest of five copies).
largest=0
for size in $sizes; do
  [ "$size" -le "$largest" ] || largest=$size
done
if [ -x "$bin/bench_pgm_io" ] && [ "$largest" -ge 1024 ]; then
  image white "$largest"
  best=""
  for _ in 1 2 3 4 5; do
    measured cp "white_$largest.pgm" copy.pgm
    if [ -z "$best" ] || awk -v a="$wall" -v b="$best" 'BEGIN { exit !(a < b) }'; then
      best=$wall best_cpu=$cpu best_peak=$peak
    fi
  done
  rm -f copy.pgm
  wall=$best cpu=$best_cpu peak=$best_peak status=0
  line cp "white ${largest}" "fastest of 5"
  cp_wall=$wall
  # bench_pgm_io's sizes are 1024 and 8192; its CSV gives real and CPU time in milliseconds.
  # shellcheck disable=SC2046
  set -- $("$bin/bench_pgm_io" --benchmark_filter="/$largest\$" --benchmark_format=csv 2>/dev/null |
    awk -F, -v n="BM_ReadWriteFullSize/$largest" '$1 ~ n { printf "%.3f %.3f", $3 / 1000, $4 / 1000 }')
  if [ $# -eq 2 ]; then
    wall=$1 cpu=$2 peak=- status=0
    line read+write "white ${largest}" "$(ratio "$wall" "$cp_wall")x cp"
  fi
  if [ -x "$bin/skeletonize" ]; then
    image black "$largest"
    measured "$bin/skeletonize" "black_$largest.pgm"
    line skeletonize "black ${largest}" "$(ratio "$wall" "$cp_wall")x cp"
  fi
fi
