// The library's one way of running work on several threads: a call's own workers, started and
// joined inside the call (see binimg/threads.h for the promise to callers).
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "binimg/threads.h"
#include "simd.h"

namespace binimg::detail {

// The threads worth starting for `pieces` pieces of work.
inline int threads_for(Threads threads, std::int64_t pieces) {
  return static_cast<int>(std::clamp<std::int64_t>(pieces, 1, threads.count()));
}

// Calls work(piece, worker) for every piece 0..pieces-1, each exactly once, on at most
// threads_for(threads, pieces) threads (worker 0 is the caller, then 1, 2, ...), pieces taken in
// rising order as threads come free. Returns once every piece is done. The first exception
// thrown by a piece is rethrown here after the others have stopped taking pieces; a thread that
// cannot be started leaves its pieces to the others.
template <typename Work>
void run_pieces(Threads threads, std::int64_t pieces, Work&& work) {
  const int count = threads_for(threads, pieces);
  if (count == 1) {
    for (std::int64_t piece = 0; piece < pieces; ++piece) {
      work(piece, 0);
    }
    return;
  }
  std::atomic<std::int64_t> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr error;
  std::mutex error_lock;
  const auto take = [&](int worker) {
    try {
      for (std::int64_t piece = next++; piece < pieces && !failed; piece = next++) {
        work(piece, worker);
      }
    } catch (...) {
      const std::lock_guard<std::mutex> lock(error_lock);
      if (!error) {
        error = std::current_exception();
      }
      failed = true;
    }
  };
  {
    std::vector<std::jthread> workers;
    try {
      workers.reserve(static_cast<std::size_t>(count - 1));
      for (int worker = 1; worker < count; ++worker) {
        workers.emplace_back(take, worker);
      }
    } catch (const std::system_error&) {
      // Fewer threads than asked: the ones going share the pieces.
    } catch (const std::bad_alloc&) {
    }
    take(0);
  }
  if (error) {
    std::rethrow_exception(error);
  }
}

// Workers kept for the length of one call that hands them many short jobs in turn, where
// starting threads for each job would cost more than the job: count() - 1 threads started by the
// constructor (fewer when the system refuses some) and joined by the destructor. run() is as
// run_pieces(), on these threads; work must not throw.
class Workers {
 public:
  explicit Workers(Threads threads) {
    try {
      threads_.reserve(static_cast<std::size_t>(threads.count() - 1));
      for (int worker = 1; worker < threads.count(); ++worker) {
        threads_.emplace_back([this, worker] { serve(worker); });
      }
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
  }
  ~Workers() {
    // Stopping first: a worker woken by the new generation must see it.
    stopping_ = true;
    generation_.fetch_add(1);
    generation_.notify_all();
    threads_.clear();
  }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  int count() const noexcept { return static_cast<int>(threads_.size()) + 1; }

  template <typename Work>
  void run(std::int64_t pieces, Work&& work) {
    if (threads_.empty() || pieces <= 1) {
      for (std::int64_t piece = 0; piece < pieces; ++piece) {
        work(piece, 0);
      }
      return;
    }
    job_ = [&](std::int64_t piece, int worker) { work(piece, worker); };
    pieces_ = pieces;
    next_ = 0;
    busy_ = static_cast<int>(threads_.size());
    generation_.fetch_add(1);
    generation_.notify_all();
    take(0);
    spin_while([&] { return busy_.load(std::memory_order_acquire) != 0; });
    for (int left = busy_.load(); left != 0; left = busy_.load()) {
      busy_.wait(left);
    }
  }

 private:
  void take(int worker) {
    for (std::int64_t piece = next_++; piece < pieces_; piece = next_++) {
      job_(piece, worker);
    }
  }
  // Spins a while as long as `pending` holds: a call that hands out jobs one after another with a
  // little work of its own between them would otherwise put its workers to sleep and wake them
  // again for each job, which costs more than a short job.
  template <typename Pending>
  static void spin_while(Pending pending) {
    for (int spin = 0; spin < kSpins && pending(); ++spin) {
      simd::pause();
    }
  }

  void serve(int worker) {
    for (int seen = 0;;) {
      spin_while([&] { return generation_.load(std::memory_order_acquire) == seen; });
      generation_.wait(seen);
      seen = generation_.load();
      if (stopping_) {
        return;
      }
      take(worker);
      if (busy_.fetch_sub(1) == 1) {
        busy_.notify_all();
      }
    }
  }

  static constexpr int kSpins = 4096;
  std::function<void(std::int64_t, int)> job_;
  std::int64_t pieces_ = 0;
  std::atomic<std::int64_t> next_{0};
  std::atomic<int> busy_{0};
  std::atomic<int> generation_{0};
  std::atomic<bool> stopping_{false};
  std::vector<std::jthread> threads_;  // last, so that they are joined before the rest goes
};

// Splits [0, total) into `parts` consecutive ranges whose sizes differ by at most one `step`
// (the last may be shorter); range p is [begin(p), begin(p + 1)).
struct Split {
  std::int64_t total;
  std::int64_t parts;
  std::int64_t step = 1;

  std::int64_t begin(std::int64_t part) const {
    const std::int64_t steps = (total + step - 1) / step;
    return std::min(total, (steps * part / parts) * step);
  }
};

}  // namespace binimg::detail
