// The batch's progress bar on standard error: files done of all, the rate and the time left,
// redrawn in place at most ten times a second. Messages printed through it appear above the bar.
// Disabled, it prints the messages alone. Safe to call from every worker thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>

namespace binimg_cli {

class Progress {
 public:
  Progress(std::size_t total, bool shown);
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void file_done();
  // One line on standard error (a newline is added).
  void message(const std::string& line);
  // Leaves the bar's last state on its line and ends that line.
  void finish();

 private:
  void draw_locked(bool force);
  void clear_locked();

  std::mutex mutex_;
  const std::size_t total_;
  const bool shown_;
  std::size_t done_ = 0;
  bool drawn_ = false;
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last_draw_{};
};

}  // namespace binimg_cli
