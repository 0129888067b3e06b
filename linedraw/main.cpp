#include <cstdio>
#include <cstring>

#include "cli.h"
#include "inverse_hough.h"
#include "output_file.h"

using namespace linedraw;

constexpr char kUsage[] =
    "Usage: linedraw IMAGE PLANE\n"
    "Lists the cells of more than 10 votes of PLANE (a 360x720 theta-rho plane, as houghplane\n"
    "makes it for IMAGE) and draws their lines over IMAGE; writes Hough_R.txt (the peak list),\n"
    "Hough.pgm (the lines) and Hough_R.pgm (the drawing) in the working directory.\n"
    "A missing name is asked for.\n"
    "  linedraw --help      this text\n"
    "  linedraw --version   the version\n"
    "The manual: man linedraw\n";

// The reader's prompt line and the writer's name line leave the name out; the writer tells no size.
constexpr PgmConsole kConsole{
    "-------  monokuro \n-------  File Formart: pgm\ninput file  (*.pgm) : ", true,
    "------------- (pgm) \noutput file name  (*.pgm) : ", false};

int main(int argc, char** argv) {
  start_program(argc, argv, "linedraw", kUsage);
  select_pgm_console(kConsole, load_file_name, save_file_name);
  get_file_name(argc, argv, 1, load_file_name, sizeof load_file_name,
                "input the original image (*.pgm):", "load_file_name=%s,%s=argv[1]");
  initial();
  std::fputs("まず，元の画像データを読み込みます．\n", stdout);
  load_image_data();
  move_image1_to_image2();
  get_file_name(argc, argv, 2, load_file_name, sizeof load_file_name,
                "input the theta-rho plane (*.pgm):", "load_file_name=%s,%s=argv[2]");
  std::fputs("θρ平面のデータを読み込みます．\n", stdout);
  load_image_data();
  check_data();
  inverse_Hough_transform();
  // The three outputs are one set: they take their names together or not at all.
  hold_outputs();
  save_Hough_CL();
  save_image_data_Hough_only();
  std::strcpy(save_file_name, "Hough_R.pgm");
  save_image_data();
  commit_held_outputs(true);
  return 0;
}
