#include "state.h"

#include "pgm_io.h"

namespace rotator {

char load_file_name[256];
char angle_text[26];
double THITA;
binimg::Image image3;

void size_image3(int width, int height) {
  image3 = binimg::Image();  // the old pixels go before the new ones are taken
  image3 = image_or_exit(width, height, "not enough memory for image3");
}

}  // namespace rotator
