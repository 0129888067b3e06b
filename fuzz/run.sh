#!/bin/sh
# Builds the fuzz targets with clang, libFuzzer and the address and undefined-behaviour
# sanitizers, and runs each for SECONDS (default 60) on its corpus in fuzz/corpus/NAME, up to five
# at once (fewer on fewer cores; JOBS lowers it), so that a new target costs CI little time.
# A finding fails the run; libFuzzer writes the input as crash-* in fuzz/findings/.
# Usage: sh fuzz/run.sh [SECONDS]
set -eu
cd "$(dirname "$0")/.."

# fuzz_one SECONDS TARGET: one target; prints its log's tail and fails on a finding.
fuzz_one() {
  seconds=$1
  target=$2
  name=${target##*/fuzz_}
  work=$(mktemp -d)
  # Inputs no longer than a target reads, so iterations stay fast; tried at full length from the
  # start, since the slower targets would otherwise spend most of a minute on short ones.
  case $name in
    peak_search | extract_line) max_len=128 ;;
    labeling | rotation | label) max_len=600 ;;
    match) max_len=200 ;;
    image_algorithms) max_len=1100 ;;
    thinning | hough_plane) max_len=1100 ;;
    skeleton_graph) max_len=1603 ;;
    thread_count) max_len=256 ;;
    *) max_len=4096 ;;
  esac
  echo "fuzzing $name for ${seconds}s"
  status=0
  "$target" -max_total_time="$seconds" -max_len="$max_len" -len_control=0 -timeout=10 \
    -rss_limit_mb=4096 -artifact_prefix=fuzz/findings/"$name"- -print_final_stats=0 \
    "$work" fuzz/corpus/"$name" 2>"$work.log" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "fuzz target $name found a fault:"
    tail -40 "$work.log"
  fi
  rm -rf "$work" "$work.log"
  return "$status"
}

if [ "${1:-}" = --one ]; then
  fuzz_one "$2" "$3"
  exit
fi

seconds=${1:-60}
# At most five at once: each may take up to its 4 GiB memory limit.
jobs=${JOBS:-$(nproc)}
[ "$jobs" -le 5 ] || jobs=5
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DBINIMG_FUZZ=ON -DBINIMG_TESTS=OFF \
  -DBINIMG_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "$jobs" >/dev/null
mkdir -p fuzz/findings
# xargs runs JOBS targets at once and fails when any of them does.
ls build-fuzz/bin/fuzz_* | xargs -P "$jobs" -n 1 sh fuzz/run.sh --one "$seconds"
