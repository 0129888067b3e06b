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

make demo >/dev/null
mkdir -p docs/images
png samples/shapes.pgm shapes
png skeletonize/shapes/Thinning.pgm shapes-thinned
png samples/regions.pgm regions
png labeler/regions/Labeling.pgm regions-labeled
png rotator/shapes30/image.pgm shapes-turned30
png samples/lines.pgm lines
# Most cells hold few votes: brightened, the sinusoids of the pixels show.
png houghplane/lines-raw/HoughPlane.pgm lines-votes 3
png linedraw/lines/Hough_R.pgm lines-drawn
png linedraw/lines/Hough.pgm lines-only
png rotator/lines30/image.pgm lines-turned30
png peakpair/road/Hough_R.pgm lines-turned30-drawn
