#include "state.h"

#include <cstdio>
#include <cstdlib>
#include <new>

namespace rotator {

char load_file_name[256];
char angle_text[26];
double THITA;
binimg::Image image3;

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

}  // namespace rotator
