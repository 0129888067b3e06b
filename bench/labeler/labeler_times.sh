#!/bin/sh
# The labeler's own timing of its labeling step (user CPU seconds of Labeling(), the
# "~~~time=" line), median of RUNS whole runs per file, in milliseconds.
# Usage: sh bench/labeler/labeler_times.sh LABELER RUNS FILE.pgm...
set -eu
labeler=$(realpath "$1")
runs=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for file in "$@"; do
  cp "$file" "$work/in.pgm"
  times=$(cd "$work" && for _ in $(seq "$runs"); do
    "$labeler" in.pgm | sed -n 's/^~*time=\([0-9.]*\)~*$/\1/p'
  done | sort -n)
  median=$(echo "$times" | sed -n "$(((runs + 1) / 2))p")
  printf '%s %.1f\n' "$(basename "$file" .pgm)" "$(echo "$median * 1000" | bc -l)"
done
