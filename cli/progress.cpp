/*
 * Keeps one text line on standard error current while threads finish files and print messages. The
 * constructor and the public methods take the mutex and then call the _locked helpers, which take
 * no lock themselves and so need it held already. drawn_ records whether a bar stands on the
 * current line: it decides whether a message has to erase first and whether finish has a line to
 * end.
 */
#include "progress.h"

#include <cstdio>

namespace binimg_cli {

namespace {

constexpr int kBarWidth = 30;
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);

std::string clock_text(double seconds) {
  const long total = static_cast<long>(seconds + 0.5);
  char text[32];
  if (total >= 3600) {
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
  }
  return text;
}

}  // namespace

Progress::Progress(std::size_t total, bool shown) : total_(total), shown_(shown) {
  if (shown_) {
    const std::lock_guard lock(mutex_);
    draw_locked(true);
  }
}

void Progress::file_done() {
  const std::lock_guard lock(mutex_);
  ++done_;
  if (shown_) {
    // The last file forces its draw; the redraw limit could otherwise leave the bar short of full.
    draw_locked(done_ == total_);
  }
}

void Progress::message(const std::string& line) {
  const std::lock_guard lock(mutex_);
  clear_locked();
  std::fprintf(stderr, "%s\n", line.c_str());
  if (shown_) {
    draw_locked(true);
  }
}

void Progress::finish() {
  const std::lock_guard lock(mutex_);
  if (shown_ && drawn_) {
    draw_locked(true);
    std::fputs("\n", stderr);
    drawn_ = false;
  }
}

void Progress::clear_locked() {
  if (drawn_) {
    std::fputs("\r\033[K", stderr);
    drawn_ = false;
  }
}

void Progress::draw_locked(bool force) {
  const auto now = std::chrono::steady_clock::now();
  if (!force && now - last_draw_ < kRedrawEvery) {
    return;
  }
  last_draw_ = now;
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  // An empty batch gets a full bar and no division by zero. Multiplying first keeps the fraction:
  // 7 of 20 gives 210 / 20 = 10 marks and 20 dots. done_ must stay within total_, since the dots
  // and the files left come from subtractions.
  const int filled = total_ == 0 ? kBarWidth : static_cast<int>(kBarWidth * done_ / total_);
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(kBarWidth - filled), '.');
  std::string rate = "-";
  std::string left = "-:--";
  if (done_ > 0 && elapsed > 0) {
    const double per_second = static_cast<double>(done_) / elapsed;
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", per_second);
    rate = text;
    left = clock_text(static_cast<double>(total_ - done_) / per_second);
  }
  std::fprintf(stderr, "\r[%s] %zu/%zu files  %s files/s  %s left\033[K", bar.c_str(), done_,
               total_, rate.c_str(), left.c_str());
  std::fflush(stderr);
  drawn_ = true;
}

}  // namespace binimg_cli
