#include <cstring>

#include "thinning.h"

int main(int argc, char** argv) {
  select_pgm_console(PgmConsole::basic, load_file_name, save_file_name);
  get_file_name(argc, argv, 1, load_file_name, sizeof load_file_name,
                "input the original image (*.pgm):", "load_file_name=%s,%s=argv[1]");
  load_image_data();
  thinning();
  std::strcpy(save_file_name, "Thinning.pgm");
  save_image_data();
  return 0;
}
