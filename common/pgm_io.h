// Raster store and P5 PGM files, shared by every image program of the suite.
//
// Rasters: image1 (read) and image2 (written) are images of the size last set, row r column c at
// [r][c], rows width bytes apart; each starts empty. size_image1(w, h) and size_image2(w, h) set
// x_size1 x y_size1 (x_size2 x y_size2) and the raster's size together: the pixels of the corner
// the old and new size share are kept, the others are 0. Memory that cannot be had ends the
// process with "not enough memory for a W x H image" and status 1.
//
// load_image_data() reads the file named by the program's load_file_name (the whole name it was
// given, see file_name.h) into image1 and sets x_size1 and y_size1. It accepts:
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
//   - an image the memory cannot hold: "not enough memory for a W x H image"
// The size and maxval refusals come after the "X pixel" and "max" lines; image1 is allocated
// only once the header passed.
//
// save_image_data() writes image2 (x_size2 x y_size2) as
// "P5\n# Created by Image Processing\n<w> <h>\n255\n" and the pixels, whole or not at all (see
// output_file.h). A file that cannot be created, written or closed is reported by name, the
// earlier file of that name is kept, and the process ends with status 1.
//
// The console lines differ per program: each program hands its variant (a PgmConsole) and its
// name buffers over once, before its first read or write:
//   select_pgm_console(kPlainPgmConsole, load_file_name, save_file_name);
#pragma once

#include <cstdio>

#include "binimg/image.h"
#include "file_name.h"

// The largest width and height the programs read.
inline constexpr int kRasterSide = 8192;

// A program's raster: an image reached as raster[r][c], sized through size_image1/size_image2.
class Raster {
 public:
  unsigned char* operator[](int r) noexcept { return pixels_.row(r); }
  const unsigned char* operator[](int r) const noexcept { return pixels_.row(r); }
  unsigned char* data() noexcept { return pixels_.data(); }
  int width() const noexcept { return pixels_.width(); }
  int height() const noexcept { return pixels_.height(); }
  binimg::ImageView view() noexcept { return pixels_.view(); }
  // Keeps the shared corner, new pixels 0; a size of 0 or less empties the raster. Throws
  // std::bad_alloc (the raster unchanged) when the memory cannot be had.
  void resize(int width, int height);

 private:
  binimg::Image pixels_;
};

extern Raster image1;
extern Raster image2;
extern int x_size1, y_size1;
extern int x_size2, y_size2;

// Set the sizes and the rasters together; steps and tests set the sizes only through these.
void size_image1(int width, int height);
void size_image2(int width, int height);
// The rasters at their current sizes, for the library's functions.
binimg::ImageView image1_view();
// A zero image of width x height for a program's own raster (empty when a side is not
// positive); without the memory, `message` on a line of its own and status 1.
binimg::Image image_or_exit(int width, int height, const char* message);
binimg::ImageView image2_view();

// A program's console lines around the reader and the writer, printf formats as printed.
struct PgmConsole {
  // After the reader's banner line, given the name of the file read (its whole name).
  const char* read_lines;
  // Whether "begin \\" comes before the pixels are read.
  bool read_begin;
  // After the writer's banner line, given the name of the file written.
  const char* write_lines;
  // Whether "file size W H" follows the file's header.
  bool write_size;
};

// The console of a program that reads an original image and writes one.
inline constexpr PgmConsole kPlainPgmConsole{
    "-------  monokuro \n-------  File Formart: pgm\ninput the original image (*.pgm):", true,
    "------------- (pgm) \noutput file name  (*.pgm) :%s ", true};

// load_name is the buffer load_image_data opens; save_name the one save_image_data creates.
// The variant is kept by reference: it lives as long as the program.
void select_pgm_console(const PgmConsole& console, const char* load_name, const char* save_name);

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
// Sizes image1 to width x height (both 1..8192) and reads its pixels, padding with 255.
void read_pgm_pixels(std::FILE* in, int width, int height);

// Writes a P5 file from rows handed out by row(r) (width bytes each), with the console lines of
// the given variant, for writers of other rasters. Each row is written before the next is asked
// for, so a source may hand out one buffer again and again.
using PgmRowSource = const unsigned char* (*)(int row);
void save_pgm(const PgmConsole& console, const char* name, int width, int height, PgmRowSource row);

// The line of 53 hyphens that closes every read and write.
inline constexpr char kRule[] = "-----------------------------------------------------";
static_assert(sizeof kRule == 54);
