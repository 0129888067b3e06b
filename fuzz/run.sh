#!/bin/sh
# Builds the fuzz targets with clang, libFuzzer and the address and undefined-behaviour
# sanitizers, and runs each for SECONDS (default 60) on its corpus in fuzz/corpus/NAME.
# A finding fails the run; libFuzzer writes the input as crash-* in fuzz/findings/.
# Usage: sh fuzz/run.sh [SECONDS]
set -eu
seconds=${1:-60}
cd "$(dirname "$0")/.."
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DBINIMG_FUZZ=ON -DBINIMG_TESTS=OFF \
  -DBINIMG_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "$(nproc)" >/dev/null
mkdir -p fuzz/findings
for target in build-fuzz/bin/fuzz_*; do
  name=${target##*/fuzz_}
  work=$(mktemp -d)
  # Inputs no longer than a target reads, so iterations stay fast; tried at full length from the
  # start, since the slower targets would otherwise spend most of a minute on short ones.
  case $name in
    peak_search | extract_line) max_len=128 ;;
    labeling | rotation) max_len=600 ;;
    thinning | hough_plane) max_len=1100 ;;
    *) max_len=4096 ;;
  esac
  echo "fuzzing $name for ${seconds}s"
  "$target" -max_total_time="$seconds" -max_len="$max_len" -len_control=0 -timeout=10 \
    -rss_limit_mb=4096 -artifact_prefix=fuzz/findings/"$name"- -print_final_stats=0 \
    "$work" fuzz/corpus/"$name" 2>"$work.log" || { tail -40 "$work.log"; exit 1; }
  rm -rf "$work" "$work.log"
done
