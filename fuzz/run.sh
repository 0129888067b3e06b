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
  echo "fuzzing $name for ${seconds}s"
  "$target" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=4096 \
    -artifact_prefix=fuzz/findings/"$name"- -print_final_stats=0 "$work" fuzz/corpus/"$name" \
    2>"$work.log" || { tail -40 "$work.log"; exit 1; }
  rm -rf "$work" "$work.log"
done
