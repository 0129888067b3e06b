#!/bin/sh
# Builds first_image.cpp against an installed tree (`make install PREFIX=...`) both ways, through
# pkg-config and through find_package, shared and static, runs each and checks what it prints:
#   sh examples/check_installed.sh PREFIX [WORK_DIR]
set -eu
prefix=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=${2:-$(mktemp -d)}
mkdir -p "$work"
expected="8 x 4 image, 4 white pixels"
libdir=$(dirname "$(find "$prefix" -name binimg.pc | head -1)")/..

check() {
  got=$("$@")
  if [ "$got" != "$expected" ]; then
    echo "$*: printed '$got', expected '$expected'" >&2
    exit 1
  fi
  echo "$*: $got"
}

export PKG_CONFIG_PATH="$libdir/pkgconfig"
c++ -std=c++20 -o "$work/first_image_pc" "$here/first_image.cpp" $(pkg-config --cflags --libs binimg)
LD_LIBRARY_PATH="$libdir" check "$work/first_image_pc"
# The archive first; --as-needed drops the shared library that --static --libs names again.
c++ -std=c++20 -o "$work/first_image_pc_static" "$here/first_image.cpp" \
  $(pkg-config --cflags binimg) "$(pkg-config --variable=libdir binimg)/libbinimg.a" \
  -Wl,--as-needed $(pkg-config --static --libs binimg)
check "$work/first_image_pc_static"

cmake -S "$here" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake" >/dev/null
check "$work/cmake/first_image"
check "$work/cmake/first_image_static"
