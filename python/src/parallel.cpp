// run_parallel: the library's blocked work loop (core/block_scheduler.h) with the
// interpreter's side around it: the lock released while the workers run, the signal
// handlers run in between.
#include "parallel.h"

#include <pybind11/pybind11.h>

#include <chrono>
#include <exception>

#include "core/block_scheduler.h"

namespace py = pybind11;

namespace dk::python {

void run_parallel(std::uint64_t total, unsigned jobs, const BlockWork& work) {
  bool interrupted = false;
  std::exception_ptr failure;
  {
    py::gil_scoped_release nogil;
    // The signal handlers run here, in the thread that called the sweep; an exception
    // they raise stays set until the lock is held again below.
    const auto keep_going = [&interrupted] {
      py::gil_scoped_acquire gil;
      interrupted = PyErr_CheckSignals() != 0;
      return !interrupted;
    };
    try {
      dk::run_blocks(
          {total, kBlockCases, jobs},
          [&](std::uint64_t, std::uint64_t first, std::uint64_t count) { work(first, count); },
          keep_going, std::chrono::milliseconds(100));
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (interrupted) throw py::error_already_set();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace dk::python
