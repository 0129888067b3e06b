/*
 * Reads a peak list's text into one of the two global tables and prints both side by side. One
 * template does the parsing over a character source, so an open file and a string in memory follow
 * the same path. Read_Coord picks the table, opens the file, turns each fault into a message and
 * exit status 1, and prints once the values are in. Entries the reading never reaches keep what
 * the table held, so a table used before needs initial() first.
 */
#include "peak_list.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "binimg/compat/peak_scanner.h"
#include "binimg/peak_list.h"
#include "file_name.h"

namespace peakpair {

namespace {

// Characters straight from the file, so a reading that stops early reads no further.
class FileSource {
 public:
  explicit FileSource(std::FILE* in) noexcept : in_(in) {}
  // Gives -1 at the end of the file and keeps the character in last_ for unget().
  int get() noexcept {
    last_ = std::getc(in_);
    return last_ == EOF ? -1 : last_;
  }
  // Puts back what the latest get() took; after the end of the file, ungetc(EOF) changes nothing.
  void unget() noexcept { std::ungetc(last_, in_); }

 private:
  std::FILE* in_;
  int last_ = EOF;
};

void print_tables() {
  std::puts("data1       ||   data 2 :");
  // The longer list sets the number of lines: with counts 2 and 5, five are printed, and the last
  // three show the first table's entries past its count.
  const int rows = std::max(Data1_Coord_Num, Data2_Coord_Num);
  for (int i = 0; i < rows; ++i) {
    std::printf("%3d %3d %3d    ", Data1[0][i], Data1[1][i], Data1[2][i]);
    std::printf("%3d %3d %3d \n", Data2[0][i], Data2[1][i], Data2[2][i]);
  }
}

}  // namespace

void initial() {
  for (int row = 0; row < 3; ++row) {
    std::fill(Data1[row], Data1[row] + kMaxPeaks, 0);
    std::fill(Data2[row], Data2[row] + kMaxPeaks, 0);
  }
}

template <typename Source>
PeakListFault scan_peak_table(Source source, int (&data)[3][kMaxPeaks], int& count,
                              int& announced) {
  // The library's list reader refuses short lists; this one keeps what it read, in a table of 20.
  binimg::compat::BasicPeakScanner<Source> scanner(source);
  announced = 0;
  if (!scanner.next_int(announced)) {
    return PeakListFault::no_count;
  }
  // Checked before anything is stored. Only the upper bound matters, as the loop below does not
  // run for 0 or a negative count.
  if (announced > kMaxPeaks) {
    return PeakListFault::too_many;
  }
  scanner.skip_char();  // the one character after the count's digits: the comma of "N, "
  bool reading = true;
  for (int i = 0; i < announced; ++i) {
    // Set inside the loop, so an announced count of 0 or less leaves the caller's count as it was.
    count = announced;
    for (int row = 0; row < 3 && reading; ++row) {
      reading = scanner.next_int(data[row][i]);
    }
  }
  return PeakListFault::none;
}

PeakListFault scan_peak_table(std::FILE* in, int (&data)[3][kMaxPeaks], int& count,
                              int& announced) {
  return scan_peak_table(FileSource(in), data, count, announced);
}

PeakListFault scan_peak_table(std::string_view text, int (&data)[3][kMaxPeaks], int& count,
                              int& announced) {
  return scan_peak_table(binimg::compat::TextSource(text), data, count, announced);
}

void Read_Coord(int list) {
  int(&data)[3][kMaxPeaks] = list == 1 ? Data1 : Data2;
  int& count = list == 1 ? Data1_Coord_Num : Data2_Coord_Num;

  std::puts("input_data  ");
  std::FILE* in = std::fopen(named_file(FileName), "r");
  if (in == nullptr) {
    std::puts(" the file is not exist ");
    std::exit(1);
  }
  int announced = 0;
  switch (scan_peak_table(in, data, count, announced)) {
    case PeakListFault::no_count:
      std::printf("the file %s does not begin with a peak count\n", named_file(FileName));
      std::exit(1);
    case PeakListFault::too_many:
      std::printf("the file %s lists %d peaks, but at most %d peaks are read\n",
                  named_file(FileName), announced, kMaxPeaks);
      std::exit(1);
    case PeakListFault::none:
      break;
  }
  print_tables();
  std::fclose(in);
}

}  // namespace peakpair
