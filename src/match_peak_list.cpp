/*
 * Reads peaks from text in one of two forms: a count followed by three integers a peak, or CSV
 * with a header line. The entry point picks the form from the first character that is not
 * whitespace and passes the whole text on. The list form pulls its numbers from a scanner; the CSV
 * form cuts lines and fields as views into the caller's text and finds its columns by header name,
 * so their order is free and extra columns go unparsed. Malformed input throws Error, so no
 * partial list is returned.
 */
#include <charconv>
#include <string>

#include "binimg/image.h"
#include "binimg/peak_list.h"

#include "binimg/compat/peak_scanner.h"

namespace binimg {

namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

// Yields one field more than there are commas, so "3,,7," gives "3", "", "7" and "". Quotes have
// no special meaning.
std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    const std::size_t comma = line.find(',');
    fields.push_back(trimmed(line.substr(0, comma)));
    if (comma == std::string_view::npos) {
      return fields;
    }
    line.remove_prefix(comma + 1);
  }
}

}  // namespace

std::vector<Peak> read_peak_list(std::string_view text) {
  compat::PeakTextScanner scanner{compat::TextSource(text)};
  int count = 0;
  if (!scanner.next_int(count)) {
    throw Error("peak list: no peak count at the start");
  }
  if (count < 0) {
    throw Error("peak list: the count " + std::to_string(count) + " is negative");
  }
  scanner.skip_char();  // the comma of "N, "
  // Grows as peaks are read, so a huge announced count reserves no memory up front.
  std::vector<Peak> peaks;
  for (int i = 0; i < count; ++i) {
    Peak peak;
    int votes = 0;
    if (!scanner.next_int(peak.rho_index) || !scanner.next_int(peak.theta_index) ||
        !scanner.next_int(votes)) {
      throw Error("peak list: " + std::to_string(count) + " peaks announced, " + std::to_string(i) +
                  " read");
    }
    if (scanner.saturated()) {
      throw Error("peak list: a number does not fit in an int");
    }
    peak.votes = votes;
    peaks.push_back(peak);
  }
  if (scanner.saturated()) {
    throw Error("peak list: a number does not fit in an int");
  }
  return peaks;
}

std::vector<Peak> read_peak_csv(std::string_view text) {
  std::size_t line_number = 0;
  // Consumes `text` line by line. Blank lines are skipped but still counted, which keeps the line
  // numbers in errors true to the input.
  const auto next_line = [&](std::string_view& line) {
    while (!text.empty()) {
      const std::size_t end = text.find('\n');
      line = text.substr(0, end);
      // A last line without a newline empties the text; npos + 1 would wrap to 0 and the loop
      // would never advance.
      text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
      ++line_number;
      if (!trimmed(line).empty()) {
        return true;
      }
    }
    return false;
  };
  std::string_view line;
  if (!next_line(line)) {
    throw Error("peak CSV: no header line");
  }
  const std::vector<std::string_view> header = fields_of(line);
  const auto column_of = [&](std::string_view name, bool required) {
    // header.size() stands for "not found", both for the duplicate check and for the caller.
    std::size_t found = header.size();
    for (std::size_t c = 0; c < header.size(); ++c) {
      if (header[c] == name) {
        if (found != header.size()) {
          throw Error("peak CSV: column " + std::string(name) + " appears twice");
        }
        found = c;
      }
    }
    if (required && found == header.size()) {
      throw Error("peak CSV: no column " + std::string(name));
    }
    return found;
  };
  const std::size_t rho_column = column_of("rho_index", true);
  const std::size_t theta_column = column_of("theta_index", true);
  // A CSV of a plane's cells names their 8-bit value "value", a list of peaks their votes.
  std::size_t votes_column = column_of("votes", false);
  if (votes_column == header.size()) {
    votes_column = column_of("value", false);
  }

  std::vector<Peak> peaks;
  while (next_line(line)) {
    const std::vector<std::string_view> fields = fields_of(line);
    const std::string where = "peak CSV line " + std::to_string(line_number) + ": ";
    if (fields.size() != header.size()) {
      throw Error(where + std::to_string(fields.size()) + " fields, the header names " +
                  std::to_string(header.size()));
    }
    const auto integer = [&](std::size_t c) {
      const std::string_view field = fields[c];
      std::string_view digits = field;
      // from_chars takes a minus but no plus, so one plus is dropped, and only before a digit:
      // "+5" reads as 5, while "+-5" is still refused.
      if (digits.size() > 1 && digits.front() == '+' && is_digit(digits[1])) {
        digits.remove_prefix(1);
      }
      int value = 0;
      const auto [end, fault] =
          std::from_chars(digits.data(), digits.data() + digits.size(), value);
      // The end check refuses "12x", where from_chars stops after 12; a value too large for int
      // arrives as a fault.
      if (digits.empty() || fault != std::errc() || end != digits.data() + digits.size()) {
        throw Error(where + std::string(header[c]) + " '" + std::string(field) +
                    "' is not an integer");
      }
      return value;
    };
    Peak peak;
    peak.rho_index = integer(rho_column);
    peak.theta_index = integer(theta_column);
    peak.votes = votes_column < header.size() ? integer(votes_column) : 0;
    peaks.push_back(peak);
  }
  return peaks;
}

// A letter can only begin a CSV header here; anything else, blank text included, goes to the list
// reader.
std::vector<Peak> read_peaks(std::string_view text) {
  for (const char c : text) {
    if (!is_space(c)) {
      return is_letter(c) ? read_peak_csv(text) : read_peak_list(text);
    }
  }
  return read_peak_list(text);
}

}  // namespace binimg
