// run_parallel: a generic blocked work loop (threads that claim blocks of cases, the first
// exception kept, a stop asked from outside) and, on top of it, the interpreter's side
// (the lock released while the workers run, the signal handlers run in between).
#include "parallel.h"

#include <pybind11/pybind11.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "core/fpu_precision.h"

namespace py = pybind11;

namespace dk::python {
namespace {

// ---------------------------------------------------------------------------------------
// The generic part: nothing here knows the interpreter.

// Whether the run should stop; asked by the calling thread while the workers run.
using StopCheck = std::function<bool()>;

// One run of the loop: the workers claim blocks from a shared counter until the cases
// run out, a worker fails or the stop check asks them to stop.
class BlockRun {
 public:
  BlockRun(std::uint64_t total, std::uint64_t block, const BlockWork& work)
      : total_(total), block_(block), work_(work) {}

  // Starts `jobs` workers; when one cannot be started, those already running stop and
  // the failure is the run's.
  void start(unsigned jobs) {
    try {
      for (unsigned t = 0; t < jobs; ++t) {
        {
          std::lock_guard lock(m_);
          ++running_;
        }
        try {
          threads_.emplace_back([this] { work_loop(); });
        } catch (...) {
          std::lock_guard lock(m_);
          --running_;
          throw;
        }
      }
    } catch (...) {
      fail(std::current_exception());
    }
  }

  // Waits for the workers to end, asking `should_stop` every `poll` (and whenever a
  // worker ends) until it says yes once.
  void wait(const StopCheck& should_stop, std::chrono::milliseconds poll) {
    std::unique_lock lock(m_);
    while (running_ > 0) {
      cv_.wait_for(lock, poll);
      if (running_ == 0 || stopped_) continue;
      lock.unlock();
      if (should_stop()) {
        stopped_ = true;
        stop_ = true;
      }
      lock.lock();
    }
    lock.unlock();
    for (std::thread& t : threads_) t.join();
  }

  // The first exception of a worker (or of starting one), if any.
  std::exception_ptr failure() const { return failure_; }

 private:
  void work_loop() {
    dk::set_double_precision();  // the precision setting belongs to each thread
    try {
      while (!stop_.load(std::memory_order_relaxed)) {
        const std::uint64_t first = next_.fetch_add(block_);
        if (first >= total_) break;
        work_(first, std::min(block_, total_ - first));
      }
    } catch (...) {
      fail(std::current_exception());
    }
    std::lock_guard lock(m_);
    --running_;
    cv_.notify_all();
  }

  void fail(std::exception_ptr e) {
    std::lock_guard lock(m_);
    if (!failure_) failure_ = e;
    stop_ = true;
  }

  const std::uint64_t total_, block_;
  const BlockWork& work_;
  std::atomic<std::uint64_t> next_{0};
  std::atomic<bool> stop_{false};
  std::mutex m_;
  std::condition_variable cv_;
  unsigned running_ = 0;
  bool stopped_ = false;  // by should_stop
  std::exception_ptr failure_;
  std::vector<std::thread> threads_;
};

// Runs `work` over [0, total) in blocks of `block` on `jobs` threads; the calling thread
// asks `should_stop` every `poll` meanwhile. Rethrows the first exception of a worker.
void run_blocks(std::uint64_t total, unsigned jobs, std::uint64_t block, const BlockWork& work,
                const StopCheck& should_stop, std::chrono::milliseconds poll) {
  BlockRun run(total, block, work);
  run.start(jobs);
  run.wait(should_stop, poll);
  if (run.failure()) std::rethrow_exception(run.failure());
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The interpreter's side.

void run_parallel(std::uint64_t total, unsigned jobs, const BlockWork& work) {
  bool interrupted = false;
  std::exception_ptr failure;
  {
    py::gil_scoped_release nogil;
    // The signal handlers run here, in the thread that called the sweep; an exception
    // they raise stays set until the lock is held again below.
    const auto signal_raised = [&interrupted] {
      py::gil_scoped_acquire gil;
      interrupted = PyErr_CheckSignals() != 0;
      return interrupted;
    };
    try {
      run_blocks(total, jobs, kBlockCases, work, signal_raised, std::chrono::milliseconds(100));
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (interrupted) throw py::error_already_set();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace dk::python
