#include "state.h"

#include <cstdio>
#include <cstdlib>
#include <new>

namespace linedraw {

char load_file_name[25];
char save_file_name[25];
binimg::Image image3;
int Hough_CL_R[kMaxPeaks][3];
int Hough_CL_CNT;

void size_image3(int width, int height) {
  image3 = binimg::Image();
  if (width <= 0 || height <= 0) {
    return;
  }
  try {
    image3 = binimg::Image(width, height);
  } catch (const std::bad_alloc&) {
    std::puts("not enough memory for image3");
    std::exit(1);
  }
}

}  // namespace linedraw
