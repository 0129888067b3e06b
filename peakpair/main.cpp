/*
 * Reads the target and template peak lists, then has them paired and reported. Both names pass
 * through the one FileName buffer, so the target list must be read before the second name is
 * fetched. initial comes first, ahead of either list being read.
 */
#include "cli.h"
#include "file_name.h"
#include "matching.h"

constexpr char kUsage[] =
    "Usage: peakpair TARGET TEMPLATE\n"
    "Pairs the peaks of two peak lists (as linedraw writes to Hough_R.txt) one to one at the\n"
    "least total distance, prints the pairing and writes the total to TP.txt.\n"
    "A missing name is asked for.\n"
    "  peakpair --help      this text\n"
    "  peakpair --version   the version\n"
    "The manual: man peakpair\n";

int main(int argc, char** argv) {
  using namespace peakpair;
  start_program(argc, argv, "peakpair", kUsage);
  initial();
  get_file_name(argc, argv, 1, FileName, sizeof FileName,
                "Please input Target file : ", "load_fileName1=%s,%s=argv[1]");
  Read_Coord(1);
  get_file_name(argc, argv, 2, FileName, sizeof FileName,
                "Please input Template file : ", "load_fileName2=%s,%s=argv[2]");
  Read_Coord(2);
  Two_Part_Matching();
  return 0;
}
