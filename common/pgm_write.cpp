#include <cstdint>
#include <cstdlib>

#include "pgm_io.h"
#include "pgm_settings.h"

namespace {

// Reports an output that could not be made whole, on a line of its own, and ends the run.
[[noreturn]] void refuse_output(const char* name, bool at_line_start) {
  std::printf("%scannot write the file %s\n", at_line_start ? "" : "\n", name);
  std::exit(1);
}

}  // namespace

void save_pgm(PgmConsole console, const char* name, int width, int height, PgmRowSource row) {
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

  std::FILE* out = std::fopen(name, "wb");
  if (out == nullptr) {
    refuse_output(name, console == PgmConsole::rotator);
  }
  std::fprintf(out, "P5\n# Created by Image Processing\n%d %d\n", width, height);
  if (console != PgmConsole::linedraw) {
    std::printf("file size %d %d\n", width, height);
  }
  std::fprintf(out, "%d\n", 255);
  const auto row_bytes = static_cast<std::size_t>(width);
  // Rows that lie back to back (full-width rasters) go out in one write.
  const auto address = [](const unsigned char* p) { return reinterpret_cast<std::uintptr_t>(p); };
  for (int r = 0; r < height;) {
    const unsigned char* const start = row(r);
    std::size_t bytes = row_bytes;
    int next = r + 1;
    while (next < height && address(row(next)) == address(start) + bytes) {
      bytes += row_bytes;
      ++next;
    }
    std::fwrite(start, 1, bytes, out);
    r = next;
  }
  const bool written = std::ferror(out) == 0;
  if (std::fclose(out) != 0 || !written) {
    std::remove(name);
    refuse_output(name, console != PgmConsole::linedraw);
  }
  std::puts("the data are writen correctly ");
  std::puts(kRule);
}

void save_image_data() {
  save_pgm(pgm_console, pgm_save_name, x_size2, y_size2,
           [](int r) -> const unsigned char* { return image2[r]; });
}
