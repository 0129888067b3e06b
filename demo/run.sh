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

# run PROGRAM FOLDER ARGS...: one program in OUT/FOLDER, its console kept in console.txt. Each
# argument that names a sample is copied in first, so the console names it plainly.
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
  run rotator rotator/lines30 lines.pgm 30
fi

if [ -x "$bin/houghplane" ]; then
  run houghplane houghplane/lines lines.pgm
  # All the votes, for looking at: each segment a bright point where its sinusoids cross.
  run houghplane houghplane/lines-raw lines.pgm raw
fi

# linedraw draws the lines of the plane houghplane made: Hough_R.pgm is the drawing.
if [ -x "$bin/linedraw" ] && [ -f "$out/houghplane/lines/HoughPlane.pgm" ]; then
  mkdir -p "$out/linedraw/lines"
  cp "$out/houghplane/lines/HoughPlane.pgm" "$out/linedraw/lines/"
  run linedraw linedraw/lines lines.pgm HoughPlane.pgm
fi

# The whole road: the lines of lines.pgm and of its copy turned by 30 degrees, found by
# houghplane and linedraw, then matched by peakpair. Each Hough_R.txt is saved under a name of
# its own, as the next linedraw run would overwrite it.
if [ -x "$bin/peakpair" ] && [ -x "$bin/linedraw" ] && [ -x "$bin/houghplane" ] &&
  [ -f "$out/linedraw/lines/Hough_R.txt" ] && [ -f "$out/rotator/lines30/image.pgm" ]; then
  road="$out/peakpair/road"
  mkdir -p "$road"
  cp "$out/rotator/lines30/image.pgm" "$road/turned.pgm"
  (cd "$road" && "$bin/houghplane" turned.pgm </dev/null >houghplane.txt &&
    "$bin/linedraw" turned.pgm HoughPlane.pgm </dev/null >linedraw.txt &&
    mv Hough_R.txt template.txt)
  cp "$out/linedraw/lines/Hough_R.txt" "$road/target.txt"
  run peakpair peakpair/road target.txt template.txt
fi

# The README's everyday examples, on the scanned-looking page, in demo/out/binimg/. Where binimg
# was built without PNG, the page is a grey PGM and the commands take it under that name.
if [ -x "$bin/binimg" ]; then
  page=page.png
  [ -f "$samples/page.png" ] || page=page.pgm
  ext=${page##*.}
  folder="$out/binimg"
  rm -rf "$folder"
  mkdir -p "$folder"
  cp "$samples/$page" "$samples/scan.$ext" "$folder/"
  (
    cd "$folder"
    binimg() { "$bin/binimg" "$@"; }
    # shown COMMAND...: the command as typed and what it printed, in console.txt.
    shown() {
      printf '$ %s\n' "$*" >>console.txt
      "$@" >>console.txt 2>&1
    }
    shown binimg thin -i "$page" -o "skeleton.$ext"
    shown binimg label -i "$page" -o "kept.$ext" --labels "labels.$ext" --stats regions.csv
    shown binimg rotate -i -a 30 "$page" -o "turned.$ext"
    shown binimg hough "skeleton.$ext" -o plane.pgm --peaks peaks.csv --draw "drawn.$ext"
    shown binimg hough "skeleton.$ext" -o plane.pgm --segments segments.csv --draw "segments.$ext" \
      --draw-segments
    shown binimg convert -i "$page" -o page-p5.pgm
    # A page lit from one side: one threshold for all of it fails, Sauvola's window follows the
    # light. The result as a Group 4 TIFF, read back, and its size beside PNG and PBM.
    shown binimg binarize -t otsu -i "scan.$ext" -o "scan-otsu.$ext"
    shown binimg binarize -t sauvola -w 41 -i "scan.$ext" -o "scan-sauvola.$ext"
    if [ "$ext" = png ] && "$bin/binimg" binarize -t sauvola -w 41 -i scan.png -o scan.tif 2>/dev/null; then
      shown binimg binarize -t sauvola -w 41 -i scan.png -o scan.tif
      shown binimg binarize -t sauvola -w 41 -i scan.png -o scan.pbm
      shown binimg convert scan.tif -o scan-from-tif.png
      shown cmp scan-from-tif.png scan-sauvola.png
      shown wc -c scan.tif scan-sauvola.png scan.pbm
    fi
    # A root system thinned, its graph drawn, then pruned of the spurs shorter than 12 pixels
    # and measured (a colour drawing is PNG where the library writes PNG, else PPM).
    cp "$samples/roots.pgm" .
    draw=png
    [ "$ext" = png ] || draw=ppm
    shown binimg skeleton -c 8 roots.pgm -o roots-thinned.pgm --draw "roots-unpruned.$draw"
    shown binimg skeleton -c 8 -p 12 roots.pgm -o roots-skeleton.pgm --branches roots-branches.csv \
      --nodes roots-nodes.csv --summary roots-skeletons.csv --graph roots-graph.json --paths \
      --draw "roots-graph.$draw"
    # A batch into a folder, then the turned page's lines matched with the page's.
    shown mkdir -p thinned
    shown binimg thin -q -f "$ext" -O thinned "turned.$ext" "kept.$ext"
    shown binimg hough "thinned/turned.$ext" -o turned-plane.pgm --peaks turned-peaks.csv
    shown binimg match peaks.csv turned-peaks.csv -o pairs.csv
    # A damaged file in a batch: named, the others written, status 1.
    printf '$ head -c 1000 %s >damaged.%s\n' "$page" "$ext" >>console.txt
    head -c 1000 "$page" >damaged.$ext
    shown mkdir -p batch
    batch="ls $page damaged.$ext | binimg thin -q -i --files-from - -j 2 -O batch"
    printf '$ %s\n' "$batch" >>console.txt
    status=0
    ls "$page" "damaged.$ext" | binimg thin -q -i --files-from - -j 2 -O batch >>console.txt 2>&1 ||
      status=$?
    printf '$ echo $?\n%s\n' "$status" >>console.txt
  )
  echo "binimg thin, label, rotate, hough, match, convert on $page, binarize on scan.$ext, skeleton on roots.pgm  ->  $folder"
else
  echo "binimg was not built (it needs CLI11): its examples are left out"
fi

echo "Samples in $samples; each folder's console.txt holds what its program printed."
