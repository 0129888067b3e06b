// The library's peak list readers on any text: each list is refused with binimg::Error or read,
// read_peaks takes the form its first character names, and a list written back in either form
// reads back to the same peaks.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "binimg/peak_list.h"

namespace {

std::optional<std::vector<binimg::Peak>> read(std::vector<binimg::Peak> (*reader)(std::string_view),
                                              std::string_view text) {
  try {
    return reader(text);
  } catch (const binimg::Error&) {
    return std::nullopt;
  }
}

// Votes are read as ints; the written forms keep them so.
bool fits(const std::vector<binimg::Peak>& peaks) {
  for (const binimg::Peak& p : peaks) {
    if (p.votes < INT32_MIN || p.votes > INT32_MAX) {
      return false;
    }
  }
  return true;
}

std::string as_list(const std::vector<binimg::Peak>& peaks) {
  std::string text = std::to_string(peaks.size()) + ", \n";
  for (const binimg::Peak& p : peaks) {
    text += std::to_string(p.rho_index) + " " + std::to_string(p.theta_index) + " " +
            std::to_string(p.votes) + " \n";
  }
  return text;
}

std::string as_csv(const std::vector<binimg::Peak>& peaks) {
  std::string text = "theta_index,votes,rho_index\r\n";
  for (const binimg::Peak& p : peaks) {
    text += std::to_string(p.theta_index) + "," + std::to_string(p.votes) + "," +
            std::to_string(p.rho_index) + "\n";
  }
  return text;
}

void same_again(const std::optional<std::vector<binimg::Peak>>& peaks) {
  if (!peaks || !fits(*peaks)) {
    return;
  }
  if (read(binimg::read_peak_list, as_list(*peaks)) != peaks ||
      read(binimg::read_peak_csv, as_csv(*peaks)) != peaks) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto list = read(binimg::read_peak_list, text);
  const auto csv = read(binimg::read_peak_csv, text);
  const auto either = read(binimg::read_peaks, text);
  std::size_t first = 0;
  while (first < text.size() && std::isspace(static_cast<unsigned char>(text[first]))) {
    ++first;
  }
  const bool letter =
      first < text.size() && std::isalpha(static_cast<unsigned char>(text[first])) != 0;
  if (either != (letter ? csv : list)) {
    std::abort();
  }
  same_again(list);
  same_again(csv);
  return 0;
}
