#include "peak_list.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "file_name.h"

int Data1[3][kMaxPeaks];
int Data2[3][kMaxPeaks];
int Data1_Coord_Num;
int Data2_Coord_Num;
char FileName[20];

namespace {

bool is_space(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool is_digit(int c) {
  return c >= '0' && c <= '9';
}

// Reads one integer from `in` as "%d" does (white space, optional sign, digits), saturating at
// the ends of int instead of overflowing. False when no digits follow; the stream is then left
// somewhere inside the text that failed, which is never read again.
bool scan_int(std::FILE* in, int& value) {
  int c = std::getc(in);
  while (is_space(c)) {
    c = std::getc(in);
  }
  const bool negative = c == '-';
  if (c == '-' || c == '+') {
    c = std::getc(in);
  }
  if (!is_digit(c)) {
    return false;
  }
  long long magnitude = 0;
  for (; is_digit(c); c = std::getc(in)) {
    if (magnitude <= INT_MAX) {  // past INT_MAX the value saturates anyway
      magnitude = magnitude * 10 + (c - '0');
    }
  }
  if (c != EOF) {
    std::ungetc(c, in);
  }
  const long long signed_value = negative ? -magnitude : magnitude;
  value = static_cast<int>(std::clamp<long long>(signed_value, INT_MIN, INT_MAX));
  return true;
}

void print_tables() {
  std::puts("data1       ||   data 2 :");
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

PeakListFault read_peak_list(std::FILE* in, int (&data)[3][kMaxPeaks], int& count, int& announced) {
  announced = 0;
  if (!scan_int(in, announced)) {
    return PeakListFault::no_count;
  }
  if (announced > kMaxPeaks) {
    return PeakListFault::too_many;
  }
  // The one character after the count's digits: the comma of "N, ".
  std::getc(in);
  bool reading = true;
  for (int i = 0; i < announced; ++i) {
    count = announced;
    for (int row = 0; row < 3 && reading; ++row) {
      reading = scan_int(in, data[row][i]);
    }
  }
  return PeakListFault::none;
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
  switch (read_peak_list(in, data, count, announced)) {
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
