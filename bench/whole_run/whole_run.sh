#!/bin/sh
# A whole run on an all-black 8192 x 8192 P5 image beside cp of the same file, in one hyperfine
# run: skeletonize (reads, thins, writes Thinning.pgm), binimg thin and binimg convert (read,
# threshold, write). Each row is a whole process, from the file in the page cache to the written
# file. After hyperfine's own report, a table of the medians and each one's ratio to cp's.
#
# Usage: sh bench/whole_run/whole_run.sh [BIN_DIR] [RUNS]
#   BIN_DIR  the built programs (default build/bin); RUNS default 15.
# Work files go to bench/out/whole_run/ (128 MiB or so). Needs hyperfine.
set -eu
bin=$(cd "${1:-build/bin}" && pwd)
runs=${2:-15}
command -v hyperfine >/dev/null || {
  echo "hyperfine is not installed (apt-get install hyperfine)" >&2
  exit 2
}
mkdir -p bench/out/whole_run
cd bench/out/whole_run
if [ ! -f black.pgm ]; then
  { printf 'P5\n8192 8192\n255\n'; head -c 67108864 /dev/zero; } >black.pgm
fi
uptime
hyperfine -N --warmup 3 --runs "$runs" --export-json whole_run.json \
  'cp black.pgm copy.pgm' \
  "$bin/skeletonize black.pgm" \
  "$bin/binimg thin -q black.pgm -o thinned.pgm" \
  "$bin/binimg convert -q black.pgm -o converted.pgm"
uptime
python3 - <<'PY'
import json
rows = json.load(open("whole_run.json"))["results"]
cp = rows[0]["median"]
print(f"{'command':60} {'median ms':>10} {'fastest ms':>11} {'x cp':>6}")
for r in rows:
    name = r["command"].split("/")[-1]
    print(f"{name:60} {r['median'] * 1000:10.1f} {r['min'] * 1000:11.1f} {r['median'] / cp:6.2f}")
PY
