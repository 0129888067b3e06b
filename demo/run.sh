#!/bin/sh
# Runs the suite's main jobs on the sample images: `sh demo/run.sh BIN_DIR OUT_DIR`.
# Each program works in a folder of its own, as its outputs have fixed names.
set -eu
bin=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
samples="$out/samples"
mkdir -p "$samples"
"$bin/make_samples" "$samples"

# run PROGRAM FOLDER ARGS...: one program in OUT/FOLDER, its console kept in console.txt. Name
# buffers are short (24 characters), so each argument that names a sample is copied in first.
run() {
  program=$1 folder=$2
  shift 2
  mkdir -p "$out/$folder"
  for arg in "$@"; do
    if [ -f "$samples/$arg" ]; then cp "$samples/$arg" "$out/$folder/"; fi
  done
  (cd "$out/$folder" && "$bin/$program" "$@" </dev/null >console.txt)
  echo "$program $*  ->  $out/$folder"
}

if [ -x "$bin/skeletonize" ]; then
  run skeletonize skeletonize/shapes shapes.pgm
  run skeletonize skeletonize/regions regions.pgm
fi

if [ -x "$bin/labeler" ]; then
  run labeler labeler/regions regions.pgm
fi

if [ -x "$bin/rotator" ]; then
  run rotator rotator/shapes30 shapes.pgm 30
  run rotator rotator/lines-90 lines.pgm -90
fi

if [ -x "$bin/peakpair" ]; then
  # Peak lists of a picture's lines and of the same picture turned by 30 degrees.
  lists=$(cd "$(dirname "$0")" && pwd)
  cp "$lists/peaks_target.txt" "$lists/peaks_template.txt" "$samples/"
  run peakpair peakpair/turned peaks_target.txt peaks_template.txt
fi

echo "Samples in $samples; each folder's console.txt holds what its program printed."
