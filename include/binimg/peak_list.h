// Peak lists as text: a count-first list of integer triples and a CSV form with named columns.
//
// read_peak_list(text), the count-first form of any length: a count N, exactly one character after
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
// the count-first form otherwise.
#pragma once

#include <string_view>
#include <vector>

#include "binimg/error.h"
#include "binimg/export.h"
#include "binimg/match.h"

namespace binimg {

BINIMG_API std::vector<Peak> read_peak_list(std::string_view text);
BINIMG_API std::vector<Peak> read_peak_csv(std::string_view text);
BINIMG_API std::vector<Peak> read_peaks(std::string_view text);

}  // namespace binimg
