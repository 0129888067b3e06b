// The library's one way of running work on several threads: a call's own workers, started and
// joined inside the call (see binimg/threads.h for the promise to callers).
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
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
// run_pieces(), on these threads: it returns once every piece is done, without waiting for the
// workers that took none (one descheduled by a busy system holds up no call), and a worker that
// comes late never runs a piece of a job that has ended. work must not throw.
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
    // Stopping first: a worker that reads the new ticket must see it. The ticket stays closed.
    stopping_ = true;
    ticket_.store(next_generation() | kClosed);
    ticket_.notify_all();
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
    // A ticket numbers pieces in 32 bits: a larger job goes in rounds.
    for (std::int64_t first = 0; first < pieces; first += kMostPieces) {
      const auto round = static_cast<std::uint32_t>(std::min(pieces - first, kMostPieces));
      const auto piece_of = [&](std::int64_t piece, int worker) { work(first + piece, worker); };
      const Job job{&piece_of, [](const void* context, std::int64_t piece, int worker) noexcept {
                      (*static_cast<const decltype(piece_of)*>(context))(piece, worker);
                    }};
      run_round(job, round);
    }
  }

 private:
  // One job: work(piece, worker) through a pointer to the caller's callable.
  struct Job {
    const void* context;
    void (*call)(const void*, std::int64_t, int) noexcept;
  };

  // The ticket is the job's generation (high 32 bits) and the next piece to take (low 32 bits);
  // a worker takes a piece by raising the ticket from the value it read, so a ticket of an ended
  // job, or of one being set up (kClosed), gives no piece. Only run() starts a generation.
  static constexpr std::uint64_t kClosed = 0xFFFFFFFFu;
  static constexpr std::int64_t kMostPieces = 0x7FFFFFFF;

  std::uint64_t next_generation() const noexcept { return ((ticket_.load() >> 32) + 1) << 32; }

  void run_round(const Job& job, std::uint32_t pieces) {
    const std::uint64_t generation = next_generation();
    ticket_.store(generation | kClosed);
    job_.store(&job);
    pieces_.store(pieces);
    done_.store(0);
    ticket_.store(generation);
    ticket_.notify_all();
    take(0);
    spin_while([&] { return done_.load(std::memory_order_acquire) != pieces; });
    for (std::uint32_t done = done_.load(); done != pieces; done = done_.load()) {
      done_.wait(done);
    }
  }

  // Takes pieces of the open job until none is left; returns the last ticket read, which gives no
  // piece.
  std::uint64_t take(int worker) {
    std::uint64_t ticket = ticket_.load();
    for (;;) {
      const std::uint64_t piece = ticket & kClosed;
      // Read before the ticket is raised: the raise succeeds only while this job is the open one,
      // and a job's pointer and size are set while its ticket is closed.
      const Job* const job = job_.load();
      const std::uint32_t pieces = pieces_.load();
      if (piece == kClosed || piece >= pieces) {
        return ticket;
      }
      if (!ticket_.compare_exchange_weak(ticket, ticket + 1)) {
        continue;
      }
      job->call(job->context, static_cast<std::int64_t>(piece), worker);
      if (done_.fetch_add(1) + 1 == pieces) {
        done_.notify_all();
      }
      ticket = ticket_.load();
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
    for (;;) {
      const std::uint64_t seen = take(worker);
      if (stopping_) {
        return;
      }
      spin_while([&] { return ticket_.load(std::memory_order_acquire) == seen; });
      ticket_.wait(seen);
    }
  }

  static constexpr int kSpins = 4096;
  std::atomic<std::uint64_t> ticket_{0};
  std::atomic<const Job*> job_{nullptr};
  std::atomic<std::uint32_t> pieces_{0};
  std::atomic<std::uint32_t> done_{0};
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
