#include <cstdio>
#include <cstdlib>

#include "cli.h"
#include "rotation.h"

using namespace rotator;

constexpr char kUsage[] =
    "Usage: rotator IMAGE ANGLE\n"
    "Turns IMAGE (P5 PGM, white 255 on black 0) about its centre by ANGLE degrees, clockwise\n"
    "as displayed, cleans up specks and holes and writes image.pgm in the working directory.\n"
    "A missing argument is asked for.\n"
    "  rotator --help      this text\n"
    "  rotator --version   the version\n"
    "The manual: man rotator\n";

// The reader names the file read on its prompt line and tells no "begin"; the writer names its
// file on a line of its own.
constexpr PgmConsole kConsole{"input file  (*.pgm) :%s\n ", false,
                              "output file name  (*.pgm) : file_name = %s\n", true};

int main(int argc, char** argv) {
  start_program(argc, argv, "rotator", kUsage);
  select_pgm_console(kConsole, load_file_name, "image.pgm");
  intial();
  get_file_name(argc, argv, 1, load_file_name, sizeof load_file_name,
                "input the original image (*.pgm):", "load_file_name=%s,%s=argv[1]\n");
  load_image_data();
  get_file_name(argc, argv, 2, angle_text, sizeof angle_text, "input THITA:", "thita=%s\n");
  // The C locale (never changed here), so the decimal point is '.'; text that is no number
  // gives 0, and anything after the number is ignored.
  THITA = std::strtod(angle_text, nullptr);
  std::printf("THITA = %f\n", THITA);
  normal();
  std::printf("M = %.1f, thita = %2.1f\n", Extend_size, THITA);
  save_image_data();
  return 0;
}
