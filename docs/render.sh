#!/bin/sh
# Renders the README's pictures: runs `make demo`, then writes the chosen PGM files of demo/out
# as PNG into docs/images/, with netpbm's pnmtopng or, without it, ImageMagick's convert. When
# neither is there, netpbm is installed with apt-get (as root). `sh docs/render.sh`
set -eu
cd "$(dirname "$0")/.."

have_netpbm() { command -v pnmtopng >/dev/null 2>&1; }
# Some systems have another program called convert, so ImageMagick is asked who it is.
have_imagemagick() { convert -version 2>/dev/null | grep -q ImageMagick; }

if ! have_netpbm && ! have_imagemagick; then
  if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq netpbm
  else
    echo "docs/render.sh needs netpbm (pnmtopng) or ImageMagick (convert)" >&2
    exit 1
  fi
fi

# png PGM NAME [GAMMA]: demo/out/PGM as docs/images/NAME.png, brightened by GAMMA when given,
# without time stamps, so a second rendering of the same demo gives the same bytes.
png() {
  gamma=${3:-1}
  if have_netpbm; then
    pnmgamma "$gamma" "demo/out/$1" 2>/dev/null | pnmtopng -compression 9 >"docs/images/$2.png" 2>/dev/null
  else
    convert "demo/out/$1" -gamma "$gamma" -strip "png:docs/images/$2.png"
  fi
  echo "demo/out/$1  ->  docs/images/$2.png"
}

# png_of PNG NAME [MULTIPLIER]: a PNG of demo/out as docs/images/NAME.png, 8-bit, its values
# multiplied first when MULTIPLIER is given (a label image's small numbers made visible).
png_of() {
  multiplier=${3:-1}
  if have_netpbm; then
    pngtopam "demo/out/$1" 2>/dev/null | pamfunc -multiplier="$multiplier" 2>/dev/null |
      pamdepth 255 2>/dev/null | pnmtopng -compression 9 >"docs/images/$2.png" 2>/dev/null
  else
    convert "demo/out/$1" -evaluate multiply "$multiplier" -depth 8 -strip "png:docs/images/$2.png"
  fi
  echo "demo/out/$1  ->  docs/images/$2.png"
}

make demo >/dev/null
mkdir -p docs/images
png samples/shapes.pgm shapes
png skeletonize/shapes/Thinning.pgm shapes-thinned
png samples/regions.pgm regions
png labeler/regions/Labeling.pgm regions-labeled
png rotator/shapes30/image.pgm shapes-turned30
png samples/lines.pgm lines
png samples/roots.pgm roots
png_of binimg/roots-unpruned.png roots-unpruned
png_of binimg/roots-graph.png roots-graph
# Most cells hold few votes: brightened, the sinusoids of the pixels show.
png houghplane/lines-raw/HoughPlane.pgm lines-votes 3
png linedraw/lines/Hough_R.pgm lines-drawn
png linedraw/lines/Hough.pgm lines-only
png rotator/lines30/image.pgm lines-turned30
png peakpair/road/Hough_R.pgm lines-turned30-drawn
# binimg's everyday examples (the demo runs them only where binimg was built with PNG).
if [ -f demo/out/binimg/page.png ]; then
  png_of binimg/page.png page
  png_of binimg/skeleton.png page-skeleton
  png_of binimg/kept.png page-kept
  # Labels 1 to 46 in a 16-bit image: multiplied to spread them over the grey scale.
  png_of binimg/labels.png page-labels 1400
  png_of binimg/turned.png page-turned30
  png_of binimg/drawn.png page-drawn
  png_of binimg/segments.png page-segments
  png_of binimg/scan.png scan
  png_of binimg/scan-otsu.png scan-otsu
  png_of binimg/scan-sauvola.png scan-sauvola
fi
