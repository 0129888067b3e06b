/*
 * Runs one thinning from start to end: the input name must be settled before load_image_data and
 * the output name before save_image_data, as neither takes an argument.
 */
#include <cstring>

#include "cli.h"
#include "thinning.h"

using namespace skeletonize;

constexpr char kUsage[] =
    "Usage: skeletonize IMAGE\n"
    "Thins the white regions of IMAGE (P5 PGM, white 255 on black 0) to lines one pixel wide\n"
    "by Hilditch's algorithm and writes Thinning.pgm in the working directory.\n"
    "A missing IMAGE is asked for.\n"
    "  skeletonize --help      this text\n"
    "  skeletonize --version   the version\n"
    "The manual: man skeletonize\n";

int main(int argc, char** argv) {
  start_program(argc, argv, "skeletonize", kUsage);
  select_pgm_console(kPlainPgmConsole, load_file_name, save_file_name);
  get_file_name(argc, argv, 1, load_file_name, sizeof load_file_name,
                "input the original image (*.pgm):", "load_file_name=%s,%s=argv[1]");
  load_image_data();
  // Empties image1, so nothing later may read the input raster.
  thinning_in_place();
  // Twelve characters and the null fit the 25 bytes of save_file_name.
  std::strcpy(save_file_name, "Thinning.pgm");
  save_image_data();
  return 0;
}
