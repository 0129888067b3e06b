#include "state.h"

#include "pgm_io.h"

namespace linedraw {

char load_file_name[25];
char save_file_name[25];
binimg::Image image3;
int Hough_CL_R[kMaxPeaks][3];
int Hough_CL_CNT;

void size_image3(int width, int height) {
  image3 = binimg::Image();  // the old pixels go before the new ones are taken
  image3 = image_or_exit(width, height, "not enough memory for image3");
}

}  // namespace linedraw
