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

if [ -x "$bin/houghplane" ]; then
  run houghplane houghplane/lines lines.pgm
fi

# linedraw draws the lines of the plane houghplane made: Hough_R.pgm is the drawing.
if [ -x "$bin/linedraw" ] && [ -f "$out/houghplane/lines/HoughPlane.pgm" ]; then
  mkdir -p "$out/linedraw/lines"
  cp "$out/houghplane/lines/HoughPlane.pgm" "$out/linedraw/lines/"
  run linedraw linedraw/lines lines.pgm HoughPlane.pgm
fi

echo "Samples in $samples; each folder's console.txt holds what its program printed."
