#!/bin/sh
# Whole-process runs of peakpair on 20 x 20 lists of each kind: the median wall time of 7 runs
# and the peak resident memory. Usage: sh bench/peakpair/whole_runs.sh build/bin
set -e
bin=$(cd "${1:-build/bin}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%-22s %8s %10s\n' lists wall_s peak_MiB
for lists in "random 1" "random 2" "turned 1" "turned 2" "repeated 1" "repeated 2" "cells 1" "cells 2"; do
  set -- $lists
  "$bin/make_peak_lists" "$1" 20 20 "$2" "$work/a.txt" "$work/b.txt" >/dev/null
  # Both orders: the template repeats the one peak (it gives the rows), then the target does.
  for order in "a b" "b a"; do
    set -- $lists $order
    runs=$(for i in 1 2 3 4 5 6 7; do
      (cd "$work" && /usr/bin/time -f '%e %M' "$bin/peakpair" "$3.txt" "$4.txt" 2>&1 >/dev/null | tail -1)
    done | sort -n)
    wall=$(echo "$runs" | sed -n 4p | cut -d' ' -f1)
    peak=$(echo "$runs" | cut -d' ' -f2 | sort -n | tail -1)
    printf '%-22s %8s %10.1f\n' "$1 $2 ($3 $4)" "$wall" "$(echo "$peak / 1024" | bc -l)"
  done
done
