// _run: the whole program in a directory, in a child process that enters it, so that the
// working directory of the interpreter (shared by all its threads) never changes. The
// child's standard output and error are anonymous files read back when it ends.
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <optional>
#include <string>
#include <utility>

#include "app/program.h"
#include "app/stdout_console.h"
#include "bindings.h"
#include "core/fpu_precision.h"
#include "input/input_reader.h"

namespace py = pybind11;

namespace dk::python {
namespace {

std::string read_all(int fd) {
  std::string text;
  if (::lseek(fd, 0, SEEK_SET) < 0) return text;
  char buf[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buf, sizeof buf);
    if (got > 0) {
      text.append(buf, static_cast<std::size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  return text;
}

// An OSError for a directory that is missing or is not a directory.
void check_directory(const std::string& directory) {
  struct stat st {};
  if (::stat(directory.c_str(), &st) != 0) {
    PyErr_SetFromErrnoWithFilename(PyExc_OSError, directory.c_str());
    throw py::error_already_set();
  }
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    PyErr_SetFromErrnoWithFilename(PyExc_OSError, directory.c_str());
    throw py::error_already_set();
  }
}

// The two anonymous files for the child's standard output and error.
std::pair<int, int> anonymous_outputs() {
  const int out = ::memfd_create("dravenkoltar-stdout", MFD_CLOEXEC);
  const int err = out < 0 ? -1 : ::memfd_create("dravenkoltar-stderr", MFD_CLOEXEC);
  if (out < 0 || err < 0) {
    if (out >= 0) ::close(out);
    PyErr_SetFromErrno(PyExc_OSError);
    throw py::error_already_set();
  }
  return {out, err};
}

// The child runs only the program's C++ code and ends with _exit: no Python, no atexit
// handlers, no flush of buffers that belong to the parent.
[[noreturn]] void child_main(const std::string& directory, int out, int err) {
  if (::chdir(directory.c_str()) != 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(127);
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGINT, SIG_DFL);
  dk::set_double_precision();
  int code = 127;
  try {
    dk::StdoutConsole console;
    dk::FileInputSource input;
    code = dk::run_program(input, console);
  } catch (...) {
  }
  ::_exit(code);
}

// The child's wait status, with the interpreter lock released while it runs; nullopt,
// with errno set, when no child could be started.
std::optional<int> run_child(const std::string& directory, int out, int err) {
  int status = 0;
  pid_t pid;
  {
    py::gil_scoped_release nogil;
    pid = ::fork();
    if (pid == 0) child_main(directory, out, err);
    if (pid > 0) {
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }
  }
  if (pid < 0) return std::nullopt;
  return status;
}

// (exit status, console bytes, standard error bytes); a signal that ended the child is
// its negated number.
py::tuple run_in(const std::string& directory) {
  check_directory(directory);
  const auto [out, err] = anonymous_outputs();
  const std::optional<int> status = run_child(directory, out, err);
  if (!status) {
    ::close(out);
    ::close(err);
    PyErr_SetFromErrno(PyExc_OSError);
    throw py::error_already_set();
  }
  const std::string console = read_all(out);
  const std::string errors = read_all(err);
  ::close(out);
  ::close(err);
  const int code = WIFEXITED(*status) ? WEXITSTATUS(*status) : -WTERMSIG(*status);
  return py::make_tuple(code, py::bytes(console), py::bytes(errors));
}

}  // namespace

void register_run(py::module_& m) { m.def("_run", &run_in, py::arg("directory")); }

}  // namespace dk::python
