#!/bin/sh
# Builds the examples against an installed tree (`make install PREFIX=...`) both ways, through
# pkg-config and through find_package, shared and static, runs each and checks what it prints:
#   sh examples/check_installed.sh PREFIX [WORK_DIR]
# The programs built with pkg-config start without LD_LIBRARY_PATH (binimg.pc gives a prefix of
# its own a run path; a Debian package's tree unpacked elsewhere needs LD_LIBRARY_PATH, as its
# binimg.pc is for /usr). With SHARED_ONLY=1, as on a machine with binimg's Debian package but no
# -dev package of the image libraries: pkg-config sees binimg.pc alone, CMake finds neither
# libspng, libtiff nor libjpeg, and only the shared library is linked.
set -eu
shared_only=${SHARED_ONLY:-0}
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

cmake_flags=
if [ "$shared_only" = 1 ]; then
  export PKG_CONFIG_LIBDIR="$libdir/pkgconfig"
  cmake_flags="-DEXAMPLES_STATIC=OFF -DCMAKE_DISABLE_FIND_PACKAGE_TIFF=ON"
  cmake_flags="$cmake_flags -DCMAKE_DISABLE_FIND_PACKAGE_JPEG=ON"
else
  export PKG_CONFIG_PATH="$libdir/pkgconfig"
fi
c++ -std=c++20 -o "$work/first_image_pc" "$here/first_image.cpp" $(pkg-config --cflags --libs binimg)
check "$work/first_image_pc"
if [ "$shared_only" != 1 ]; then
  # The archive first; --as-needed drops the shared library that --static --libs names again.
  c++ -std=c++20 -o "$work/first_image_pc_static" "$here/first_image.cpp" \
    $(pkg-config --cflags binimg) "$(pkg-config --variable=libdir binimg)/libbinimg.a" \
    -Wl,--as-needed $(pkg-config --static --libs binimg)
  check "$work/first_image_pc_static"
fi

# shellcheck disable=SC2086 # one word a flag
cmake -S "$here" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$prefix" $cmake_flags >/dev/null
cmake --build "$work/cmake" >/dev/null
check "$work/cmake/first_image"
[ "$shared_only" = 1 ] || check "$work/cmake/first_image_static"

# The README's example on a small picture: a 3 x 3 square and a lone pixel, white on black, in
# 20 x 20 (so the lone pixel falls below the automatic size threshold).
{
  printf 'P5\n20 20\n255\n'
  row=0
  while [ $row -lt 20 ]; do
    col=0
    while [ $col -lt 20 ]; do
      if { [ $row -ge 2 ] && [ $row -le 4 ] && [ $col -ge 2 ] && [ $col -le 4 ]; } ||
        { [ $row -eq 15 ] && [ $col -eq 15 ]; }; then
        printf '\377'
      else
        printf '\000'
      fi
      col=$((col + 1))
    done
    row=$((row + 1))
  done
} >"$work/square.pgm"
for program in "$work/cmake/skeleton" "$work/cmake/skeleton_static"; do
  [ -x "$program" ] || continue
  expected="2 regions, 1 kept; skeleton in $work/skeleton.pgm"
  check "$program" "$work/square.pgm" "$work/skeleton.pgm"
done
c++ -std=c++20 -o "$work/skeleton_pc" "$here/skeleton.cpp" $(pkg-config --cflags --libs binimg)
expected="2 regions, 1 kept; skeleton in $work/skeleton.png"
check "$work/skeleton_pc" "$work/square.pgm" "$work/skeleton.png"
