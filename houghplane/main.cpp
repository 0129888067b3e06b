/*
 * Turns one image into a saved theta-rho plane. The steps hand their results on through shared
 * globals, so their order is fixed: the geometry needs the loaded image's size, the votes come
 * next, and either scaling or peak keeping fills the plane and cell count that the report and the
 * save read.
 */
#include <cstdio>
#include <cstring>

#include "cli.h"
#include "forward_hough.h"

using namespace houghplane;

constexpr char kUsage[] =
    "Usage: houghplane IMAGE [raw]\n"
    "Makes the 360x720 theta-rho vote plane of the straight lines of IMAGE (P5 PGM, white 255\n"
    "on black 0) and writes it to HoughPlane.pgm in the working directory: by default only its\n"
    "peaks, one per straight segment, ready for linedraw; with raw, every cell's votes.\n"
    "A missing IMAGE is asked for.\n"
    "  houghplane --help      this text\n"
    "  houghplane --version   the version\n"
    "The manual: man houghplane\n";

int main(int argc, char** argv) {
  start_program(argc, argv, "houghplane", kUsage);
  // The basic console: the image read is an original image, as for the other image programs.
  select_pgm_console(kPlainPgmConsole, load_file_name, "HoughPlane.pgm");
  if (argc > 2 && std::strcmp(argv[2], "raw") != 0) {
    std::printf("unknown mode %s: houghplane IMAGE [raw]\n", argv[2]);
    return 1;
  }
  // Any word but raw has already returned 1, so the count alone decides: argc 3 means raw, argc 2
  // means peaks.
  raw_mode = argc > 2;
  get_file_name(argc, argv, 1, load_file_name, sizeof load_file_name,
                "input the original image (*.pgm):", "load_file_name=%s,%s=argv[1]");
  load_image_data();
  plane_geometry();
  vote_lines();
  if (raw_mode) {
    scale_all_votes();
  } else {
    keep_peaks();
  }
  print_report();
  save_hough_plane();
  return 0;
}
