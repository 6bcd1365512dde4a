// run_parallel and run_without_lock: the library's blocked work loop
// (core/block_scheduler.h) with the interpreter's side around it: the lock released while
// the workers run, the signal handlers run in between.
#include "parallel.h"

#include <chrono>
#include <exception>

#include "core/block_scheduler.h"

namespace py = pybind11;

namespace dk::python {
namespace {

// progress(done, total); false with the Python exception set where it raised.
bool show_progress(const py::object& progress, std::uint64_t done, std::uint64_t total) {
  PyObject* r = PyObject_CallFunction(progress.ptr(), "KK", static_cast<unsigned long long>(done),
                                      static_cast<unsigned long long>(total));
  Py_XDECREF(r);
  return r != nullptr;
}

}  // namespace

void run_without_lock(const std::function<void(const KeepGoing&)>& work, const py::object& progress,
                      std::uint64_t total) {
  bool interrupted = false;
  std::exception_ptr failure;
  {
    py::gil_scoped_release nogil;
    // The signal handlers run here, in the thread that called the sweep; an exception
    // they raise (or the progress callable) stays set until the lock is held again below.
    const KeepGoing keep_going = [&](std::uint64_t done) {
      py::gil_scoped_acquire gil;
      interrupted = PyErr_CheckSignals() != 0;
      if (!interrupted && !progress.is_none()) interrupted = !show_progress(progress, done, total);
      return !interrupted;
    };
    // Not a translation: a failure of the work is held until the lock is back, and
    // rethrown there for the translator (errors.h).
    try {
      work(keep_going);
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (interrupted) throw py::error_already_set();
  if (failure) std::rethrow_exception(failure);
  if (!progress.is_none() && !show_progress(progress, total, total)) throw py::error_already_set();
}

void run_parallel(std::uint64_t total, unsigned jobs, const BlockWork& work) {
  run_without_lock(
      [&](const KeepGoing& keep_going) {
        dk::run_blocks(
            {total, kBlockCases, jobs},
            [&](std::uint64_t, std::uint64_t first, std::uint64_t count) { work(first, count); },
            [&] { return keep_going(0); }, std::chrono::milliseconds(100));
      },
      py::none(), total);
}

void SignalCheck::operator()() {
  const auto now = std::chrono::steady_clock::now();
  if (now - last_ < std::chrono::milliseconds(100)) return;
  last_ = now;
  pybind11::gil_scoped_acquire gil;
  if (PyErr_CheckSignals() != 0) throw Interrupted{};
}

}  // namespace dk::python
