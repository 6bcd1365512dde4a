// The module's worker threads: a sweep's cases in blocks on many threads, with the
// interpreter lock released and Ctrl-C heard while they run.
#pragma once

#include <pybind11/pybind11.h>

#include <chrono>
#include <cstdint>
#include <functional>

namespace dk::python {

// Cases a worker takes at a time: large enough that the shared counter is not contended,
// small enough that the last blocks spread over the threads.
inline constexpr std::uint64_t kBlockCases = 64;

// work(first, count) for one block of cases [first, first + count); called on the worker
// threads, never with the interpreter lock.
using BlockWork = std::function<void(std::uint64_t first, std::uint64_t count)>;

// Runs `work` over [0, total) in blocks of kBlockCases on `jobs` threads while the calling
// thread, which holds no interpreter lock meanwhile, looks for signals (Ctrl-C) ten times
// a second. A signal handler that raises stops the workers after their current block and
// its exception propagates; so does the first exception of a worker. Called with the
// interpreter lock held.
void run_parallel(std::uint64_t total, unsigned jobs, const BlockWork& work);

// What the library's work loop asks in the calling thread while its workers run: whether
// to go on. `done` is how far the work has come, for the progress shown.
using KeepGoing = std::function<bool(std::uint64_t done)>;

// Runs work(keep_going), a call of the library's work loop (core/block_scheduler.h) given
// keep_going, with the interpreter lock released. keep_going takes the lock, runs the
// signal handlers and then progress(done, total) where `progress` is not None, and says no
// once either raised; that exception is raised when work returns, as is an exception of
// work. When work completes, progress(total, total). Called with the interpreter lock held.
void run_without_lock(const std::function<void(const KeepGoing&)>& work,
                      const pybind11::object& progress, std::uint64_t total);

// Thrown by SignalCheck when a signal handler raised (Ctrl-C): the library cleans up and
// rethrows it, and the Python exception that the handler set is raised once the
// interpreter lock is back.
struct Interrupted {};

// For one long computation in a thread that released the interpreter lock (a trajectory,
// an ablation run): each call, at most ten times a second, takes the lock back, runs the
// signal handlers and throws Interrupted when one raised.
class SignalCheck {
 public:
  void operator()();

 private:
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

}  // namespace dk::python
