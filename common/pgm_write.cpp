#include "output_file.h"
#include "pgm_io.h"
#include "pgm_settings.h"

namespace {

// The console lines and the header around write_pixels(out), which writes the pixel bytes.
template <typename WritePixels>
void write_pgm(PgmConsole console, const char* name, int width, int height,
               WritePixels write_pixels) {
  std::puts("------------- Save image data (pgm) -----------------");
  if (console != PgmConsole::rotator) {
    std::puts("------------- (pgm) ");
  }
  switch (console) {
    case PgmConsole::basic:
      std::printf("output file name  (*.pgm) :%s ", name);
      break;
    case PgmConsole::linedraw:
      std::fputs("output file name  (*.pgm) : ", stdout);
      break;
    case PgmConsole::rotator:
      std::fputs("output file name  (*.pgm) : ", stdout);
      std::printf("file_name = %s\n", name);
      break;
  }

  std::FILE* const out = open_output(name, "wb", console == PgmConsole::rotator);
  std::fprintf(out, "P5\n# Created by Image Processing\n%d %d\n", width, height);
  if (console != PgmConsole::linedraw) {
    std::printf("file size %d %d\n", width, height);
  }
  std::fprintf(out, "%d\n", 255);
  write_pixels(out);
  close_output(out, name, console != PgmConsole::linedraw);
  std::puts("the data are writen correctly ");
  std::puts(kRule);
}

}  // namespace

void save_pgm(PgmConsole console, const char* name, int width, int height, PgmRowSource row) {
  const auto row_bytes = static_cast<std::size_t>(width);
  write_pgm(console, name, width, height, [&](std::FILE* out) {
    for (int r = 0; r < height; ++r) {
      std::fwrite(row(r), 1, row_bytes, out);
    }
  });
}

void save_image_data() {
  const auto row_bytes = static_cast<std::size_t>(x_size2);
  write_pgm(pgm_console, pgm_save_name, x_size2, y_size2, [&](std::FILE* out) {
    if (x_size2 == kRasterSide) {
      // Full-width rows lie back to back in the raster: one write for the whole image.
      std::fwrite(&image2, 1, row_bytes * static_cast<std::size_t>(y_size2), out);
      return;
    }
    for (int r = 0; r < y_size2; ++r) {
      std::fwrite(image2[r], 1, row_bytes, out);
    }
  });
}
