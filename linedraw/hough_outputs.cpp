#include <cstdio>
#include <cstdlib>

#include "inverse_hough.h"

namespace {

// One row of image3 as bytes for the common writer.
unsigned char hough_row[kRasterSide];

// Reports an output that could not be made whole, on a line of its own, and ends the run.
[[noreturn]] void refuse_output(const char* name) {
  std::printf("cannot write the file %s\n", name);
  std::exit(1);
}

}  // namespace

void save_Hough_CL() {
  constexpr char name[] = "Hough_R.txt";
  std::puts("------------- Save 3D data  ---------");
  std::puts("-input save  3D data file name (txt) ");
  // Binary mode: every line ends in a bare line feed whatever the platform.
  std::FILE* out = std::fopen(name, "wb");
  if (out == nullptr) {
    refuse_output(name);
  }
  std::fprintf(out, "%d, \n", Hough_CL_CNT);
  for (int i = 0; i < Hough_CL_CNT; ++i) {
    std::fprintf(out, "%d %d %d \n", Hough_CL_R[i][0], Hough_CL_R[i][1], Hough_CL_R[i][2]);
  }
  const bool written = std::ferror(out) == 0;
  if (std::fclose(out) != 0 || !written) {
    std::remove(name);
    refuse_output(name);
  }
  std::puts("the data are writen correctly ");
  std::puts(kRule);
}

void save_image_data_Hough_only() {
  // The lines-only image has the console lines of the basic writer, with its own fixed name.
  save_pgm(PgmConsole::basic, "Hough.pgm", x_size2, y_size2, [](int r) -> const unsigned char* {
    for (int c = 0; c < x_size2; ++c) {
      hough_row[c] = static_cast<unsigned char>(image3[r][c] & 0xff);
    }
    return hough_row;
  });
}
