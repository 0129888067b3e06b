// The integer scanner under read_peak_list (binimg/peak_list.h), for a caller that keeps its own
// rules and its own source of characters (a fixed table, its own messages, its reading of a
// stream): integers read as "%d" reads them, values beyond int saturating and reported. Header
// only; not part of the exported library.
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

namespace binimg::compat {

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

}  // namespace binimg::compat
