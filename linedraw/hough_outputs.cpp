#include <cstdio>
#include <cstdlib>

#include "inverse_hough.h"
#include "output_file.h"

namespace linedraw {

void save_Hough_CL() {
  constexpr char name[] = "Hough_R.txt";
  std::puts("------------- Save 3D data  ---------");
  std::puts("-input save  3D data file name (txt) ");
  // Binary mode: every line ends in a bare line feed whatever the platform.
  std::FILE* const out = open_output(name, "wb", true);
  std::fprintf(out, "%d, \n", Hough_CL_CNT);
  for (int i = 0; i < Hough_CL_CNT; ++i) {
    std::fprintf(out, "%d %d %d \n", Hough_CL_R[i][0], Hough_CL_R[i][1], Hough_CL_R[i][2]);
  }
  close_output(out, name, true);
  std::puts("the data are writen correctly ");
  std::puts(kRule);
}

void save_image_data_Hough_only() {
  // The lines-only image has the console lines of the basic writer, with its own fixed name.
  save_pgm(kPlainPgmConsole, "Hough.pgm", x_size2, y_size2,
           [](int r) -> const unsigned char* { return image3[r]; });
}

}  // namespace linedraw
