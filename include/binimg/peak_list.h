// Peak lists as text: linedraw's "Hough_R.txt" form and a CSV form with named columns.
//
// read_peak_list(text), linedraw's form of any length: a count N, exactly one character after
// its digits (the comma of "N, "), then 3 N integers (rho index, theta index, votes of each peak
// in turn), each after any white space, line breaks included. Text after the last peak is not
// read. Refuses, with binimg::Error:
//   - "peak list: no peak count at the start" (an empty text too);
//   - "peak list: the count N is negative";
//   - "peak list: N peaks announced, K read" when a number is missing or is not a number;
//   - "peak list: a number does not fit in an int".
//
// read_peak_csv(text), one header line naming the columns, then one peak a line:
//   rho_index,theta_index,value,rho,theta_deg,pixels,x0,y0,x1,y1
// Columns are found by name (any order; surrounding blanks are trimmed); rho_index and
// theta_index are required, votes (or, without it, value) is optional (0 when absent), other
// columns are ignored.
// Lines end in LF or CRLF; blank lines are skipped; the named fields are decimal integers.
// Refuses, with binimg::Error naming the line:
//   - "peak CSV: no header line", "peak CSV: no column rho_index" (or theta_index);
//   - "peak CSV: column NAME appears twice";
//   - "peak CSV line L: F fields, the header names H";
//   - "peak CSV line L: NAME 'TEXT' is not an integer" (one beyond int too).
//
// read_peaks(text): the CSV form when the first character that is not white space is a letter,
// linedraw's form otherwise.
//
// BasicPeakScanner: the pieces of the linedraw reader for a caller that keeps its own rules and
// its own source of characters (peakpair keeps its 20-peak table, its messages and its reading
// of a stream): integers read as "%d" reads them, values beyond int saturating and reported.
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "binimg/match.h"

namespace binimg {

std::vector<Peak> read_peak_list(std::string_view text);
std::vector<Peak> read_peak_csv(std::string_view text);
std::vector<Peak> read_peaks(std::string_view text);

// Reads characters from a source with `int get()` (a character as unsigned char, or -1 at the
// end) and `void unget()` (puts back the last character got).
template <typename Source>
class BasicPeakScanner {
 public:
  explicit BasicPeakScanner(Source source) : source_(std::move(source)) {}

  // White space, an optional sign and digits, as "%d" reads them; a value beyond int saturates
  // at its end and sets saturated(). False, with nothing stored, when no digits follow: the
  // scanner then stands somewhere inside the text that failed.
  bool next_int(int& value) {
    int c = source_.get();
    while (c == ' ' || (c >= '\t' && c <= '\r')) {
      c = source_.get();
    }
    const bool negative = c == '-';
    if (c == '-' || c == '+') {
      c = source_.get();
    }
    if (c < '0' || c > '9') {
      return false;
    }
    std::int64_t magnitude = 0;
    for (; c >= '0' && c <= '9'; c = source_.get()) {
      if (magnitude <= INT_MAX) {  // past INT_MAX the value saturates anyway
        magnitude = magnitude * 10 + (c - '0');
      }
    }
    if (c != -1) {
      source_.unget();
    }
    const std::int64_t signed_value = negative ? -magnitude : magnitude;
    saturated_ = saturated_ || signed_value > INT_MAX || signed_value < INT_MIN;
    value = static_cast<int>(std::clamp<std::int64_t>(signed_value, INT_MIN, INT_MAX));
    return true;
  }
  // Consumes one character, whatever it is; false at the end.
  bool skip_char() { return source_.get() != -1; }
  bool saturated() const noexcept { return saturated_; }

 private:
  Source source_;
  bool saturated_ = false;
};

// A source over text in memory.
class TextSource {
 public:
  explicit TextSource(std::string_view text) noexcept : text_(text) {}
  int get() noexcept {
    return at_ < text_.size() ? static_cast<unsigned char>(text_[at_++]) : (++at_, -1);
  }
  void unget() noexcept { --at_; }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

using PeakTextScanner = BasicPeakScanner<TextSource>;

}  // namespace binimg
