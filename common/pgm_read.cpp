#include <climits>
#include <cstdlib>
#include <cstring>

#include "pgm_io.h"
#include "pgm_settings.h"

namespace {

// One header read returns at most 255 characters; a longer line is taken in pieces.
constexpr int kHeaderLineBytes = 256;

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Scans one integer the way "%d" does (white space, optional sign, digits), saturating at the
// ends of int instead of overflowing. Returns the position after it, or nullptr for no match.
const char* scan_int(const char* p, int& value) {
  while (is_space(*p)) {
    ++p;
  }
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') {
    ++p;
  }
  if (!is_digit(*p)) {
    return nullptr;
  }
  long long magnitude = 0;
  for (; is_digit(*p); ++p) {
    if (magnitude <= INT_MAX) {  // stays far inside long long, and already saturated past it
      magnitude = magnitude * 10 + (*p - '0');
    }
  }
  const long long signed_value = negative ? -magnitude : magnitude;
  value = static_cast<int>(signed_value > INT_MAX   ? INT_MAX
                           : signed_value < INT_MIN ? INT_MIN
                                                    : signed_value);
  return p;
}

// The next header line that is not a comment; false at end of file.
bool next_item_line(std::FILE* in, char (&line)[kHeaderLineBytes]) {
  while (std::fgets(line, kHeaderLineBytes, in) != nullptr) {
    if (line[0] != '#') {
      return true;
    }
  }
  return false;
}

[[noreturn]] void refuse(const char* message) {
  std::puts(message);
  std::exit(1);
}

}  // namespace

PgmFault read_pgm_header(std::FILE* in, PgmHeader& header) {
  char line[kHeaderLineBytes];
  if (std::fgets(line, kHeaderLineBytes, in) == nullptr || line[0] != 'P' || line[1] != '5') {
    return PgmFault::not_p5;
  }
  header = PgmHeader{};
  // A line that matches only one number sets the width alone, so width and height on two lines
  // leave the height at 0 and the search goes on.
  while (header.width == 0 || header.height == 0) {
    if (!next_item_line(in, line)) {
      return PgmFault::not_p5;
    }
    int width = 0;
    const char* rest = scan_int(line, width);
    if (rest == nullptr) {
      continue;
    }
    header.width = width;
    int height = 0;
    if (scan_int(rest, height) != nullptr) {
      header.height = height;
    }
  }
  while (header.maxval == 0) {
    if (!next_item_line(in, line)) {
      return PgmFault::not_p5;
    }
    scan_int(line, header.maxval);
  }
  return PgmFault::none;
}

PgmFault check_pgm_header(const PgmHeader& header) {
  if (header.width > kRasterSide || header.height > kRasterSide) {
    return PgmFault::too_large;
  }
  if (header.width < 0 || header.height < 0) {
    return PgmFault::bad_size;
  }
  if (header.maxval != 255) {
    return PgmFault::bad_maxval;
  }
  return PgmFault::none;
}

void read_pgm_pixels(std::FILE* in, int width, int height) {
  size_image1(width, height);
  // Rows lie back to back: one read for the whole image.
  const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  unsigned char* const all = image1.data();
  const std::size_t got = std::fread(all, 1, bytes, in);
  if (got < bytes) {
    std::memset(all + got, 255, bytes - got);
  }
}

void load_image_data() {
  std::puts("-------  Load image data (.pgm )--------------");
  const char* const name = named_file(pgm_load_name);
  std::printf(pgm_console->read_lines, name);

  std::FILE* in = std::fopen(name, "rb");
  if (in == nullptr) {
    refuse(" the file is not exist ");
  }
  PgmHeader header;
  if (read_pgm_header(in, header) != PgmFault::none) {
    refuse("file formart is different with  P5. ");
  }
  x_size1 = header.width;
  y_size1 = header.height;
  std::printf("X pixel = %d, Y pixel = %d\n", x_size1, y_size1);
  std::printf("max  = %d\n", header.maxval);
  switch (check_pgm_header(header)) {
    case PgmFault::too_large:
      std::printf(" over  %d x %d.\n", kRasterSide, kRasterSide);
      refuse("please use smaller size file ");
    case PgmFault::bad_size:
      refuse("image size is wrong !");
    case PgmFault::bad_maxval:
      refuse("max_gray is wrong !");
    case PgmFault::none:
    case PgmFault::not_p5:
      break;
  }

  // The raster comes before the last console line of the header, so a refusal starts a line.
  size_image1(header.width, header.height);
  if (pgm_console->read_begin) {
    std::fputs("begin \\\\", stdout);
  }
  read_pgm_pixels(in, header.width, header.height);
  std::puts("the data are read correctly ");
  std::puts(kRule);
  std::fclose(in);
}
