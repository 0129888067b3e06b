/*
 * Runs labeler from start to end: it loads the image, labels its regions, drops the small ones and
 * saves the result. The steps hand data on through globals, so their order is fixed: image2 gets
 * its size from the loaded image, and ranking reads the labels that Labeling leaves. The printed
 * time covers Labeling with its console tables, but not loading, ranking or saving.
 */
#include <cstdio>
#include <cstring>

#include "cli.h"
#include "driver.h"

using namespace labeler;

constexpr char kUsage[] =
    "Usage: labeler IMAGE\n"
    "Labels the white regions of IMAGE (P5 PGM, white 255 on black 0, at most 2048x2048),\n"
    "removes the small ones and writes the rest to Labeling.pgm in the working directory.\n"
    "A missing IMAGE is asked for.\n"
    "  labeler --help      this text\n"
    "  labeler --version   the version\n"
    "The manual: man labeler\n";

int main(int argc, char** argv) {
  start_program(argc, argv, "labeler", kUsage);
  // The tables can run to many thousands of lines; the name step flushes before it reads.
  static char console[1 << 16];
  // The buffer is static because stdout still uses it when the exit flushes the stream after
  // main's locals are gone.
  std::setvbuf(stdout, console, _IOFBF, sizeof console);
  select_pgm_console(kPlainPgmConsole, load_file_name, save_file_name);
  initial();
  get_file_name(argc, argv, 1, load_file_name, sizeof load_file_name,
                "input the original image (*.pgm):", "load_file_name=%s,%s=argv[1]");
  load_image_data();
  size_image2(x_size1, y_size1);
  check_label_size();

  const double start = getrusage_sec();
  Labeling();
  const double end = getrusage_sec();
  std::printf("~~~~~~~~~~~~time=%f~~~~~~~~~~~~~~\n", end - start);

  Reject_label();
  const int count = count_labels();
  std::printf("CNT=%d\n", CNT);
  std::printf("ラベリング番号%d\n", count);

  std::strcpy(save_file_name, "Labeling.pgm");
  save_image_data();
  return 0;
}
