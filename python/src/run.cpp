// _run: the whole program in a directory, in a child process that enters it, so that the
// working directory of the interpreter (shared by all its threads) never changes. The
// child's standard output and error are anonymous files read back when it ends.
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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
#include "errors.h"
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
  if (::stat(directory.c_str(), &st) != 0) raise_os_error(errno, directory);
  if (!S_ISDIR(st.st_mode)) raise_os_error(ENOTDIR, directory);
}

// The two anonymous files for the child's standard output and error.
std::pair<int, int> anonymous_outputs() {
  const int out = ::memfd_create("dravenkoltar-stdout", MFD_CLOEXEC);
  const int err = out < 0 ? -1 : ::memfd_create("dravenkoltar-stderr", MFD_CLOEXEC);
  if (out < 0 || err < 0) {
    if (out >= 0) ::close(out);
    raise_os_error(errno);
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
  // Not a translation: nothing may unwind out of the child into its copy of the
  // interpreter; whatever escapes the program ends the child with status 127.
  try {
    dk::StdoutConsole console;
    dk::FileInputSource input;
    code = dk::run_program(input, console);
  } catch (...) {
  }
  ::_exit(code);
}

// Waits for the child, with the interpreter lock released, running the signal handlers
// ten times a second. A handler that raises (Ctrl-C: KeyboardInterrupt) ends the wait
// with its exception set and `raised`; `ended` says whether the child ended (its wait
// status in `status`, the child reaped).
void wait_for_child(pid_t pid, int& status, bool& ended, bool& raised) {
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  ended = false;
  raised = false;
  {
    py::gil_scoped_release nogil;
    while (!ended && !raised) {
      // The child's end makes the pidfd readable; without a pidfd, a poll of nothing is
      // a sleep.
      struct pollfd p {
        pidfd, POLLIN, 0
      };
      (void)::poll(&p, pidfd >= 0 ? 1 : 0, pidfd >= 0 ? 100 : 10);
      const pid_t got = ::waitpid(pid, &status, WNOHANG);
      ended = got == pid || (got < 0 && errno != EINTR);
      py::gil_scoped_acquire gil;
      raised = PyErr_CheckSignals() != 0;
    }
  }
  if (pidfd >= 0) ::close(pidfd);
}

// The child's wait status; nullopt, with errno set, when no child could be started. A
// signal handler that raises while the child runs ends the child and propagates.
std::optional<int> run_child(const std::string& directory, int out, int err) {
  int status = 0;
  pid_t pid;
  {
    py::gil_scoped_release nogil;
    pid = ::fork();
    if (pid == 0) child_main(directory, out, err);
  }
  if (pid < 0) return std::nullopt;
  bool ended = false, raised = false;
  wait_for_child(pid, status, ended, raised);
  if (raised) {
    if (!ended) {
      ::kill(pid, SIGKILL);
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }
    ::close(out);
    ::close(err);
    throw py::error_already_set();
  }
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
    raise_os_error(errno);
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
