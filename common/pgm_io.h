// Raster store and P5 PGM files, shared by every image program of the suite.
//
// Rasters: image1 (read) and image2 (written) are 8192 x 8192 bytes of static storage, zero at
// start; an image occupies the top-left y_size by x_size corner, row r column c at [r][c].
// Nothing here reads or writes outside that corner, so pages an image does not use stay
// untouched.
//
// load_image_data() reads the file named by the program's load_file_name into image1 and sets
// x_size1 and y_size1. It accepts:
//   - a first line beginning "P5" (the rest of that line is ignored);
//   - then lines up to 255 characters each (a longer line counts as several); "#" lines are
//     comments; other lines are scanned as "%d %d" into width and height until both are nonzero,
//     then as "%d" into the maxval until it is nonzero; numbers beyond 32 bits saturate;
//   - then width x height pixel bytes, missing bytes read as 255, extra bytes ignored.
// It refuses, printing one message and ending the process with status 1:
//   - a file that cannot be opened: " the file is not exist "
//   - an empty file, no "P5", or a header that ends early: "file formart is different with  P5. "
//   - width or height above 8192: " over  8192 x 8192." and "please use smaller size file "
//   - a negative width or height: "image size is wrong !"
//   - a maxval other than 255: "max_gray is wrong !"
// The size and maxval refusals come after the "X pixel" and "max" lines.
//
// save_image_data() writes the top-left y_size2 x x_size2 corner of image2 as
// "P5\n# Created by Image Processing\n<w> <h>\n255\n" and the pixels. A file that cannot be
// created, written or closed is reported by name, any partial file is removed, and the process
// ends with status 1.
//
// The console lines differ per program. Each program selects its variant and hands over its name
// buffers once, before its first read or write:
//   select_pgm_console(PgmConsole::basic, load_file_name, save_file_name);
#pragma once

#include <cstdio>

#include "binimg/image.h"
#include "file_name.h"

inline constexpr int kRasterSide = 8192;

extern unsigned char image1[kRasterSide][kRasterSide];
extern unsigned char image2[kRasterSide][kRasterSide];
extern int x_size1, y_size1;
extern int x_size2, y_size2;

// Sets x_size1 x y_size1 (or x_size2 x y_size2) and makes sure the raster holds that many pixels;
// without the memory, a message and status 1. Steps and tests set the sizes only through these.
void size_image1(int width, int height);
void size_image2(int width, int height);
// The rasters at their current sizes, for the library's functions.
binimg::ImageView image1_view();
binimg::ImageView image2_view();

// labeler and skeletonize; linedraw; rotator.
enum class PgmConsole { basic, linedraw, rotator };

// load_name is the buffer load_image_data opens; save_name the one save_image_data creates
// (rotator passes its fixed "image.pgm").
void select_pgm_console(PgmConsole console, const char* load_name, const char* save_name);

void load_image_data();
void save_image_data();

// The pieces of the reader, without console output, so they can be tested and fuzzed alone.
struct PgmHeader {
  int width = 0;
  int height = 0;
  int maxval = 0;
};
enum class PgmFault { none, not_p5, too_large, bad_size, bad_maxval };

// Reads the magic, size and maxval lines; not_p5 when the magic is wrong or the file ends first.
PgmFault read_pgm_header(std::FILE* in, PgmHeader& header);
// The checks that follow the "X pixel" and "max" lines, in their order.
PgmFault check_pgm_header(const PgmHeader& header);
// Reads width x height pixels into image1 (both within the raster), padding with 255.
void read_pgm_pixels(std::FILE* in, int width, int height);

// Writes a P5 file from rows handed out by row(r) (width bytes each), with the console lines of
// the given variant, for writers of other rasters. Each row is written before the next is asked
// for, so a source may hand out one buffer again and again.
using PgmRowSource = const unsigned char* (*)(int row);
void save_pgm(PgmConsole console, const char* name, int width, int height, PgmRowSource row);

// The line of 53 hyphens that closes every read and write.
inline constexpr char kRule[] = "-----------------------------------------------------";
static_assert(sizeof kRule == 54);
