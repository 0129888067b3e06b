/*
 * Writes a P5 file between the console lines of a chosen variant. Both entry points share one
 * template and differ only in the callback that supplies the pixels. No write is checked here:
 * close_output does that, and a failure ends the process before the closing lines are printed.
 */
#include <cstring>

#include "output_file.h"
#include "pgm_io.h"
#include "pgm_settings.h"

namespace {

bool ends_line(const char* text) {
  const std::size_t length = std::strlen(text);
  return length > 0 && text[length - 1] == '\n';
}

// The console lines and the header around write_pixels(out), which writes the pixel bytes.
template <typename WritePixels>
void write_pgm(const PgmConsole& console, const char* name, int width, int height,
               WritePixels write_pixels) {
  std::puts("------------- Save image data (pgm) -----------------");
  std::printf(console.write_lines, name);
  // The plain variant's format ends in a space, so this is false for it and a refused open first
  // prints a line feed.
  const bool named_at_line_start = ends_line(console.write_lines);

  std::FILE* const out = open_output(name, "wb", named_at_line_start);
  std::fprintf(out, "P5\n# Created by Image Processing\n%d %d\n", width, height);
  if (console.write_size) {
    std::printf("file size %d %d\n", width, height);
  }
  std::fprintf(out, "%d\n", 255);
  write_pixels(out);
  // The "file size" line, when printed, has brought the console back to a line start.
  close_output(out, name, console.write_size || named_at_line_start);
  std::puts("the data are writen correctly ");
  std::puts(kRule);
}

}  // namespace

void save_pgm(const PgmConsole& console, const char* name, int width, int height,
              PgmRowSource row) {
  const auto row_bytes = static_cast<std::size_t>(width);
  write_pgm(console, name, width, height, [&](std::FILE* out) {
    for (int r = 0; r < height; ++r) {
      std::fwrite(row(r), 1, row_bytes, out);
    }
  });
}

void save_image_data() {
  write_pgm(*pgm_console, pgm_save_name, x_size2, y_size2, [&](std::FILE* out) {
    // Rows lie back to back: one write for the whole image.
    const std::size_t bytes = static_cast<std::size_t>(x_size2) * static_cast<std::size_t>(y_size2);
    // A zero width or height leaves just the header.
    if (bytes > 0) {
      std::fwrite(image2.data(), 1, bytes, out);
    }
  });
}
