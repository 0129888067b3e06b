#include "pgm_io.h"
#include "pgm_settings.h"

// Static, so zero at start and resident only where an image is actually stored; page-aligned,
// so a row of 4096 pixels touches one page rather than two.
alignas(4096) unsigned char image1[kRasterSide][kRasterSide];
alignas(4096) unsigned char image2[kRasterSide][kRasterSide];
int x_size1, y_size1;
int x_size2, y_size2;

PgmConsole pgm_console = PgmConsole::basic;
const char* pgm_load_name = "";
const char* pgm_save_name = "";

void select_pgm_console(PgmConsole console, const char* load_name, const char* save_name) {
  pgm_console = console;
  pgm_load_name = load_name;
  pgm_save_name = save_name;
}

void size_image1(int width, int height) {
  x_size1 = width;
  y_size1 = height;
}

void size_image2(int width, int height) {
  x_size2 = width;
  y_size2 = height;
}

binimg::ImageView image1_view() {
  return binimg::ImageView(image1[0], x_size1, y_size1, kRasterSide);
}

binimg::ImageView image2_view() {
  return binimg::ImageView(image2[0], x_size2, y_size2, kRasterSide);
}
