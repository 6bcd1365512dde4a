// dravenkoltar._core: the compiled part of the Python module.
//
// Every number comes from the C++ library: the input reader reads, dk::evaluate computes,
// the sweep's own tables (result_columns, GridCases, CaseEvaluator, shard_block) order
// and name the cases and columns, and the report layer formats evap_output.dat. Nothing
// here knows a formula; it converts between Python objects and the library's types, runs
// the cases on threads with the interpreter lock released, and turns every failure into
// a Python exception.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/decimal_digits.h"
#include "app/program.h"
#include "app/stdout_console.h"
#include "core/fpu_precision.h"
#include "core/io_failure.h"
#include "core/output_file.h"
#include "core/quantity_info.h"
#include "core/record_quantities.h"
#include "input/input_check.h"
#include "input/input_fields.h"
#include "input/input_reader.h"
#include "report/result_report.h"
#include "run/evaluation.h"
#include "sweep/cases.h"
#include "sweep/evaluation.h"
#include "sweep/rows.h"

#ifdef DK_WITH_EVOLVE
#include "evolve/evolve.h"
#endif

#include "errors.h"
#include "example_input.h"
#include "parallel.h"

namespace py = pybind11;

namespace {

using namespace dk::python;

// The most worker threads a sweep takes, as dravenkoltar-sweep --jobs allows.
constexpr long long kMaxJobs = 4096;

// ---------------------------------------------------------------------------------------
// Names.

std::vector<std::string> input_field_names() {
  std::vector<std::string> names;
  for (const dk::InputField& f : dk::kInputFields)
    if (f.member != nullptr) names.emplace_back(f.name);
  return names;
}

std::vector<std::string> record_names() {
  std::vector<std::string> names;
  for (const dk::NamedQuantity& q : dk::kRecordQuantities) names.emplace_back(q.name);
  return names;
}

const dk::InputField& input_field(const std::string& name) {
  const dk::InputField* f = dk::find_input_field(name);
  if (f == nullptr || f->member == nullptr) raise_key_error(unknown_field_message(name));
  return *f;
}

// ---------------------------------------------------------------------------------------
// Inputs.

// The input file for these fields: each value as its shortest round-trip decimal, which
// the reader converts back to the same double (NaN keeps its sign; "-nan" reads as a NaN
// with its sign bit set); a null line as a lone comma, which stores nothing at either
// reading; the field's name after the value, which the reader skips as a comment.
std::string input_text(const dk::Inputs& in) {
  std::string text;
  for (const dk::InputField& f : dk::kInputFields) {
    std::string value;
    std::string comment;
    if (f.member == nullptr) {
      value = "0.0";
      comment = "(unused line, read and ignored)";
    } else if (!in.stored(f)) {
      value = ",";
      comment = std::string(f.name) + " (null value: keeps what the run leaves in it)";
    } else {
      value = dk::shortest_text(in.get(f));
      comment = std::string(f.name);
    }
    text += value;
    text.append(value.size() < 24 ? 24 - value.size() : 1, ' ');
    text += comment;
    text += '\n';
  }
  return text;
}

dk::Inputs inputs_from_bytes(std::string_view bytes, const std::string& source) {
  try {
    return dk::Inputs::from_bytes(bytes);
  } catch (const dk::IoFailure& f) {
    // The check's reading is the same reader with the positions kept: it fails on the
    // same field and says where.
    try {
      (void)dk::list_input(bytes);
    } catch (const dk::InputError& e) {
      raise_input_error(e, source);
    }
    raise_input_error(dk::InputError(0, "", "", f.what(), "the reader failed"), source);
  }
}

dk::Inputs read_inputs(const std::string& path) {
  dk::FileInputSource source(path);
  std::optional<std::string> bytes;
  try {
    bytes = source.load();
  } catch (const dk::IoFailure& f) {
    PyErr_Format(PyExc_OSError, "cannot read %s: %s", path.c_str(), f.what());
    throw py::error_already_set();
  }
  if (!bytes) {
    PyErr_SetFromErrnoWithFilename(PyExc_OSError, path.c_str());
    throw py::error_already_set();
  }
  return inputs_from_bytes(*bytes, path);
}

double as_double(const py::handle& value, const std::string& name) {
  // Whatever float() of the value would give (int, float, NumPy scalars, anything with
  // __float__); text is not a number here.
  if (!py::isinstance<py::str>(value) && !py::isinstance<py::bytes>(value)) {
    const double d = PyFloat_AsDouble(value.ptr());
    if (!(d == -1.0 && PyErr_Occurred())) return d;
    PyErr_Clear();
  }
  throw py::type_error("the value of " + name + " must be a number, not " +
                       std::string(py::str(py::type::of(value).attr("__name__"))));
}

dk::Inputs with_overrides(const dk::Inputs& base, const py::kwargs& overrides) {
  dk::Inputs in = base;
  for (auto [key, value] : overrides) {
    const std::string name = key.cast<std::string>();
    in.set(input_field(name), as_double(value, name));
  }
  return in;
}

bool same_inputs(const dk::Inputs& a, const dk::Inputs& b) {
  for (const dk::InputField& f : dk::kInputFields) {
    if (f.member == nullptr) continue;
    if (a.stored(f) != b.stored(f)) return false;
    if (std::bit_cast<std::uint64_t>(a.get(f)) != std::bit_cast<std::uint64_t>(b.get(f)))
      return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// The record of a run, a read-only mapping of names to floats.

struct Record {
  dk::RunRecord rec;
};

double record_value(const Record& r, const std::string& name) {
  const dk::NamedQuantity* q = dk::find_record_quantity(name);
  if (q == nullptr) raise_key_error(unknown_message("quantity", name, record_names()));
  return q->quantity.get(r.rec);
}

Record compute(const dk::Inputs& base, const py::kwargs& overrides) {
  const dk::Inputs in = with_overrides(base, overrides);
  Record r;
  {
    py::gil_scoped_release nogil;
    dk::set_double_precision();  // for whichever thread calls
    dk::evaluate(in, r.rec);
  }
  return r;
}

// ---------------------------------------------------------------------------------------
// Sweeps.

struct SweepPlan {
  std::vector<const dk::InputField*> fields;
  std::vector<std::vector<double>> values;  // one list per varied field
  bool grid = true;
  std::uint64_t total = 0;
};

SweepPlan plan_sweep(const std::vector<std::string>& names, const py::list& arrays, bool grid) {
  if (names.empty()) throw py::value_error("an empty sweep: give at least one field and its values");
  if (names.size() != arrays.size())
    throw py::value_error("the sweep needs one array of values per field");
  SweepPlan plan;
  plan.grid = grid;
  for (std::size_t j = 0; j < names.size(); ++j) {
    const dk::InputField& f = input_field(names[j]);
    for (const dk::InputField* g : plan.fields)
      if (g == &f) throw py::value_error("input field " + names[j] + " is given twice");
    plan.fields.push_back(&f);
    py::array a = py::array::ensure(arrays[j]);
    if (!a) throw py::value_error("the values of " + names[j] + " are not an array of numbers");
    if (a.ndim() != 1)
      throw py::value_error("the values of " + names[j] + " must be a 1-D array, not " +
                            std::to_string(a.ndim()) + "-D");
    const auto d = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(a);
    if (!d) throw py::value_error("the values of " + names[j] + " are not numbers");
    if (d.size() == 0) throw py::value_error("an empty sweep: no values for " + names[j]);
    std::vector<double> v(d.data(), d.data() + d.size());
    for (std::size_t i = 0; i < v.size(); ++i)
      if (!std::isfinite(v[i]))
        throw py::value_error("the values of " + names[j] + " must be finite; element " +
                              std::to_string(i) + " is " + dk::shortest_text(v[i]));
    plan.values.push_back(std::move(v));
  }
  if (grid) {
    plan.total = 1;
    for (const auto& v : plan.values) {
      if (plan.total > std::numeric_limits<std::uint64_t>::max() / v.size())
        throw py::value_error("the grid has more than 2^64 cases");
      plan.total *= v.size();
    }
  } else {
    plan.total = plan.values[0].size();
    for (std::size_t j = 1; j < plan.values.size(); ++j)
      if (plan.values[j].size() != plan.total)
        throw py::value_error("grid=False zips the arrays, which must have one length: " +
                              std::string(plan.fields[0]->name) + " has " +
                              std::to_string(plan.total) + " values, " +
                              std::string(plan.fields[j]->name) + " has " +
                              std::to_string(plan.values[j].size()));
  }
  return plan;
}

unsigned checked_jobs(const py::object& jobs) {
  if (jobs.is_none()) return std::max(1u, std::thread::hardware_concurrency());
  if (!py::isinstance<py::int_>(jobs) || py::isinstance<py::bool_>(jobs))
    throw py::type_error("jobs must be a whole number or None");
  const long long n = jobs.cast<long long>();
  if (n < 1 || n > kMaxJobs)
    throw py::value_error("jobs must be from 1 to " + std::to_string(kMaxJobs) + ", not " +
                          std::to_string(n));
  return static_cast<unsigned>(n);
}

// The sweep: (names, arrays) of its columns in table order, CASE first (int64, from 1,
// counted over the whole sweep), the varied fields that have their own column, then the
// sweep's result columns (sweep/rows.h).
py::tuple sweep(const dk::Inputs& base, const std::vector<std::string>& names,
                const py::list& arrays, bool grid, const py::object& jobs_arg,
                std::uint64_t shard_k, std::uint64_t shard_n,
                const std::optional<std::vector<std::string>>& keep) {
  const unsigned jobs_wanted = checked_jobs(jobs_arg);
  SweepPlan plan = plan_sweep(names, arrays, grid);
  if (shard_n < 1 || shard_k < 1 || shard_k > shard_n)
    throw py::value_error("shard needs (K, N) with 1 <= K <= N, not (" + std::to_string(shard_k) +
                          ", " + std::to_string(shard_n) + ")");
  const dk::sweep::Block block = dk::sweep::shard_block(plan.total, shard_k, shard_n);

  // The table's columns: the varied fields that have a column of their own, then the
  // result columns (a varied field that is a result column is that column), or of these
  // only those kept and the varied fields.
  const std::vector<std::size_t> own = dk::sweep::own_columns(plan.fields);
  std::vector<const dk::sweep::Column*> results;
  std::vector<std::string> known;
  for (const dk::sweep::Column& c : dk::sweep::result_columns()) known.emplace_back(c.name);
  if (keep) {
    for (const std::string& name : *keep)
      if (!dk::sweep::is_result_column(name))
        raise_key_error(unknown_message("sweep column", name, known));
  }
  for (const dk::sweep::Column& c : dk::sweep::result_columns()) {
    bool wanted = !keep || std::find(keep->begin(), keep->end(), c.name) != keep->end();
    for (const dk::InputField* f : plan.fields) wanted = wanted || f->name == c.name;
    if (wanted) results.push_back(&c);
  }

  const std::uint64_t count = block.count;
  const std::uint64_t width_needed = own.size() + results.size();
  if (count > static_cast<std::uint64_t>(std::numeric_limits<py::ssize_t>::max()) / 8 /
                  (width_needed + 1))
    throw py::value_error("a sweep of " + std::to_string(count) +
                          " cases is too large to hold in memory; split it with shard=(K, N)");
  const py::ssize_t n = static_cast<py::ssize_t>(count);
  py::array_t<std::int64_t> case_numbers(n);
  // The float columns are the rows of one block, the varied fields first: one allocation,
  // which NumPy backs with huge pages when it is large, so that filling it costs few page
  // faults; each column handed out is a contiguous view of its row.
  const py::ssize_t width = static_cast<py::ssize_t>(own.size() + results.size());
  py::array_t<double> columns_block({width, n});
  double* block_ptr = columns_block.mutable_data();
  std::int64_t* case_ptr = case_numbers.mutable_data();
  std::vector<double*> varied_ptr, result_ptr;
  for (std::size_t j = 0; j < own.size(); ++j)
    varied_ptr.push_back(block_ptr + static_cast<std::size_t>(j) * count);
  for (std::size_t c = 0; c < results.size(); ++c)
    result_ptr.push_back(block_ptr + (own.size() + c) * count);
  std::vector<dk::Quantity> quantities;
  for (const dk::sweep::Column* c : results) quantities.push_back(c->quantity);

  std::optional<dk::sweep::GridCases> cases;
  if (plan.grid) {
    std::vector<dk::sweep::Axis> axes;
    for (std::size_t j = 0; j < plan.fields.size(); ++j)
      axes.push_back(dk::sweep::Axis::of_values(*plan.fields[j], plan.values[j]));
    cases.emplace(std::move(axes));
  }
  const dk::sweep::CaseEvaluator evaluator(base, plan.fields);
  const std::size_t k = plan.fields.size();

  const auto work = [&](std::uint64_t first, std::uint64_t cnt) {
    const std::uint64_t at = block.first + first;  // the first case's index in the sweep
    dk::sweep::CaseBatch batch;
    if (cases) {
      cases->open(at)->take(cnt, batch);
    } else {
      batch.values.resize(cnt * k);
      for (std::uint64_t i = 0; i < cnt; ++i)
        for (std::size_t j = 0; j < k; ++j) batch.values[i * k + j] = plan.values[j][at + i];
    }
    // The block's values row by row in a buffer of the thread, then column by column into
    // the arrays: one write stream per column for the block instead of one per value.
    thread_local std::vector<double> rows;
    const std::size_t width = quantities.size();
    rows.resize(cnt * width);
    dk::RunRecord rec;
    for (std::uint64_t i = 0; i < cnt; ++i) {
      evaluator.evaluate(batch.values.data() + i * k, rec);
      double* row = rows.data() + i * width;
      for (std::size_t c = 0; c < width; ++c) row[c] = quantities[c].get(rec);
    }
    for (std::uint64_t i = 0; i < cnt; ++i)
      case_ptr[first + i] = static_cast<std::int64_t>(at + i + 1);
    for (std::size_t o = 0; o < own.size(); ++o)
      for (std::uint64_t i = 0; i < cnt; ++i)
        varied_ptr[o][first + i] = batch.values[i * k + own[o]];
    for (std::size_t c = 0; c < width; ++c) {
      double* out = result_ptr[c] + first;
      for (std::uint64_t i = 0; i < cnt; ++i) out[i] = rows[i * width + c];
    }
  };
  const unsigned jobs = static_cast<unsigned>(
      std::max<std::uint64_t>(1, std::min<std::uint64_t>(jobs_wanted, (count + kBlockCases - 1) / kBlockCases)));
  if (count > 0) run_parallel(count, jobs, work);

  py::list out_names, out_arrays;
  out_names.append("CASE");
  out_arrays.append(case_numbers);
  py::ssize_t row = 0;
  for (const std::size_t j : own) {
    out_names.append(std::string(plan.fields[j]->name));
    out_arrays.append(columns_block[py::int_(row++)]);
  }
  for (std::size_t c = 0; c < results.size(); ++c) {
    out_names.append(std::string(results[c]->name));
    out_arrays.append(columns_block[py::int_(row++)]);
  }
  return py::make_tuple(out_names, out_arrays, plan.total);
}

// The evaluations of a sweep's cases and nothing else, for the benchmark that compares a
// sweep's cost with that of its evaluations.
void evaluate_only(const dk::Inputs& base, const std::vector<std::string>& names,
                   const py::list& arrays) {
  SweepPlan plan = plan_sweep(names, arrays, true);
  std::vector<dk::sweep::Axis> axes;
  for (std::size_t j = 0; j < plan.fields.size(); ++j)
    axes.push_back(dk::sweep::Axis::of_values(*plan.fields[j], plan.values[j]));
  const dk::sweep::GridCases cases(std::move(axes));
  const dk::sweep::CaseEvaluator evaluator(base, plan.fields);
  py::gil_scoped_release nogil;
  auto cursor = cases.open(0);
  std::vector<double> v(plan.fields.size());
  dk::RunRecord rec;
  volatile double sink = 0;
  for (std::uint64_t i = 0; i < cases.size(); ++i) {
    cursor->next(v.data());
    evaluator.evaluate(v.data(), rec);
    sink = sink + rec.DRDT;
  }
}

// ---------------------------------------------------------------------------------------
// The whole program in a directory.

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

// The program's run in a child process that enters the directory, so that the working
// directory of the interpreter (shared by all its threads) never changes. The child's
// standard output and error are anonymous files read back when it ends.
py::tuple run_in(const std::string& directory) {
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
  const int out = ::memfd_create("dravenkoltar-stdout", MFD_CLOEXEC);
  const int err = out < 0 ? -1 : ::memfd_create("dravenkoltar-stderr", MFD_CLOEXEC);
  if (out < 0 || err < 0) {
    if (out >= 0) ::close(out);
    PyErr_SetFromErrno(PyExc_OSError);
    throw py::error_already_set();
  }
  int status = 0;
  pid_t pid;
  {
    py::gil_scoped_release nogil;
    pid = ::fork();
    if (pid == 0) {
      // The child runs only the program's C++ code and ends with _exit: no Python, no
      // atexit handlers, no flush of buffers that belong to the parent.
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
    if (pid > 0) {
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }
  }
  if (pid < 0) {
    ::close(out);
    ::close(err);
    PyErr_SetFromErrno(PyExc_OSError);
    throw py::error_already_set();
  }
  const std::string console = read_all(out);
  const std::string errors = read_all(err);
  ::close(out);
  ::close(err);
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  return py::make_tuple(code, py::bytes(console), py::bytes(errors));
}

#ifdef DK_WITH_EVOLVE
// ---------------------------------------------------------------------------------------
// Trajectories.

// Thrown from the row sink when a signal handler raised (Ctrl-C); evolve() cleans up and
// rethrows it, and the Python exception that the handler set is raised.
struct Interrupted {};

// The trajectory from `start`: (names, arrays, stopped_by, limited, statistics). The
// stops, rows and path come in the program's own text forms ("Mg=0.1", "Mg=0.9,0.7", the
// path table), read by the library's parsers, so that every option means what it means
// to dravenkoltar-evolve and a bad one is a ValueError with the library's message. Every
// column grows in its own buffer while the interpreter lock is released; the buffers
// become the NumPy arrays without a copy.
py::tuple evolve(const dk::Inputs& start, const std::vector<std::string>& stops, double every,
                 int points, const std::vector<std::string>& at,
                 const std::optional<double>& cooling, const std::optional<std::string>& path,
                 const std::string& path_name, const std::optional<double>& rtol) {
  namespace ev = dk::evolve;
  ev::Options o;
  ev::Result result;
  using Columns = std::array<std::vector<double>, ev::kColumnCount>;
  auto columns = std::make_unique<Columns>();
  bool interrupted = false;
  try {
    for (const std::string& s : stops) o.stops.push_back(ev::parse_stop(s));
    for (const std::string& a : at) o.at.push_back(ev::parse_fraction_rows(a));
    if (path) o.path = ev::parse_path(*path, path_name);
    o.cooling = cooling;
    o.every = every;
    o.points = points;
    if (rtol) o.rtol = *rtol;
    py::gil_scoped_release nogil;
    dk::set_double_precision();  // for whichever thread calls
    auto last_check = std::chrono::steady_clock::now();
    try {
      result = ev::evolve(start, o, [&](const ev::Row& row) {
        for (int c = 0; c < ev::kColumnCount; ++c) (*columns)[c].push_back(row[c]);
        // The signal handlers run in this thread, with the lock held, ten times a second
        // at most: a long trajectory stops at its next row after Ctrl-C.
        const auto now = std::chrono::steady_clock::now();
        if (now - last_check < std::chrono::milliseconds(100)) return;
        last_check = now;
        py::gil_scoped_acquire gil;
        if (PyErr_CheckSignals() != 0) throw Interrupted{};
      });
    } catch (const Interrupted&) {
      interrupted = true;  // the handler's exception stays set until the lock is back
    }
  } catch (const ev::BadOptions& e) {
    throw py::value_error(e.what());
  }
  if (interrupted) throw py::error_already_set();
  if (result.ending == ev::Ending::SolverFailed) {
    char when[64];
    std::snprintf(when, sizeof when, "%.17g", result.time);
    throw std::runtime_error(std::string("the solver failed at t = ") + when + " s: " + result.reason);
  }

  py::list names, arrays;
  for (int c = 0; c < ev::kColumnCount; ++c) {
    names.append(std::string(ev::kColumns[c].name));
    std::vector<double>& v = (*columns)[c];
    if (v.empty()) {
      arrays.append(py::array_t<double>(0));
      continue;
    }
    auto owned = std::make_unique<std::vector<double>>(std::move(v));
    const double* data = owned->data();
    const auto size = static_cast<py::ssize_t>(owned->size());
    py::capsule owner(owned.get(), [](void* p) { delete static_cast<std::vector<double>*>(p); });
    owned.release();
    arrays.append(py::array_t<double>(size, data, owner));
  }
  py::dict stats;
  stats["steps"] = result.steps;
  stats["model_evaluations"] = result.model_evaluations;
  stats["jacobian_evaluations"] = result.jacobian_evaluations;
  stats["error_test_failures"] = result.error_test_failures;
  stats["nonlinear_failures"] = result.nonlinear_failures;
  return py::make_tuple(names, arrays, result.reason, result.ending == ev::Ending::OutOfLimits,
                        stats);
}
#endif

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "The compiled core of dravenkoltar; use the dravenkoltar package.";
  dk::set_double_precision();

  dk::python::define_input_error(m);

  py::class_<dk::Inputs> inputs(m, "Inputs", R"(The 37 lines of an input file, as the program's reader stores them.

The 35 named fields are read-only attributes (inputs.TEMP); replace() makes a changed
copy. A line that holds a null value stores nothing, as in the program; is_null() says
which.)");
  inputs.def(py::init<>(), "Every field 0, as a file with 0 on each line gives.")
      .def_static(
          "read",
          [](const py::object& path) {
            return read_inputs(py::module_::import("os").attr("fsdecode")(path).cast<std::string>());
          },
          py::arg("path"), "The fields of an input file, read by the program's reader.")
      .def_static(
          "from_text",
          [](const py::object& text) {
            std::string bytes = py::isinstance<py::bytes>(text) ? text.cast<std::string>()
                                                                : py::str(text).cast<std::string>();
            return inputs_from_bytes(bytes, "<text>");
          },
          py::arg("text"), "The fields of an input file's text (str or bytes).")
      .def_static(
          "example",
          [] {
            return inputs_from_bytes(std::string_view(kExampleInput, sizeof kExampleInput),
                                     "examples/evap_input.dat");
          },
          "The shipped example, examples/evap_input.dat.")
      .def("replace", &with_overrides,
           "A copy with the given fields set (as lines holding those values would).")
      .def("text", &input_text, "The input file for these fields, as write() writes it.")
      .def(
          "write",
          [](const dk::Inputs& in, const py::object& path) {
            py::module_::import("pathlib").attr("Path")(path).attr("write_bytes")(py::bytes(input_text(in)));
          },
          py::arg("path"),
          "Writes an input file that the program reads back to the same fields, bit for bit.")
      .def(
          "to_dict",
          [](const dk::Inputs& in) {
            py::dict d;
            for (const dk::InputField& f : dk::kInputFields)
              if (f.member != nullptr) d[py::str(std::string(f.name))] = in.get(f);
            return d;
          },
          "The 35 named fields in file order.")
      .def(
          "is_null",
          [](const dk::Inputs& in, const std::string& name) { return !in.stored(input_field(name)); },
          py::arg("name"), "Whether the field's line holds a null value.")
      .def_static("fields", &input_field_names, "The names of the 35 fields, in file order.")
      .def("__eq__", [](const dk::Inputs& a, const dk::Inputs& b) { return same_inputs(a, b); })
      .def("__hash__", [](const dk::Inputs& in) { return py::hash(py::bytes(input_text(in))); })
      .def("__copy__", [](const dk::Inputs& in) { return in; })
      .def("__deepcopy__", [](const dk::Inputs& in, const py::object&) { return in; })
      .def("__getattr__",
           [](const dk::Inputs&, const std::string& name) -> py::object {
             throw py::attribute_error(unknown_inputs_attribute_message(name));
           })
      .def("__repr__",
           [](const dk::Inputs& in) {
             std::string r = "Inputs(";
             bool first = true;
             for (const dk::InputField& f : dk::kInputFields) {
               if (f.member == nullptr) continue;
               if (!first) r += ", ";
               first = false;
               r += std::string(f.name) + "=" + (in.stored(f) ? dk::shortest_text(in.get(f)) : "null");
             }
             return r + ")";
           })
      .def(py::pickle([](const dk::Inputs& in) { return py::bytes(input_text(in)); },
                      [](const py::bytes& b) { return inputs_from_bytes(b.cast<std::string>(), "<pickle>"); }));
  for (const dk::InputField& f : dk::kInputFields) {
    if (f.member == nullptr) continue;
    const dk::InputField* field = &f;
    inputs.def_property_readonly(std::string(f.name).c_str(),
                                 [field](const dk::Inputs& in) { return in.get(*field); });
  }

  py::class_<Record> record(m, "Record", R"(The complete run record of one state: a read-only mapping of names to floats.

Keys: every quantity of the run record (the oxide arrays as XMELT_MGO .. XMELT_AL2O3 and
VOXIDE_MGO .. VOXIDE_AL2O3); each is also an attribute (record.DRDT).)");
  record.def("__getitem__", &record_value)
      .def("__len__", [](const Record&) { return dk::kRecordQuantities.size(); })
      .def("__contains__",
           [](const Record&, const py::object& key) {
             return py::isinstance<py::str>(key) &&
                    dk::find_record_quantity(key.cast<std::string>()) != nullptr;
           })
      .def("__iter__", [](const Record&) { return py::iter(py::cast(record_names())); })
      .def("keys", [](const Record&) { return record_names(); })
      .def("values",
           [](const Record& r) {
             std::vector<double> v;
             for (const dk::NamedQuantity& q : dk::kRecordQuantities) v.push_back(q.quantity.get(r.rec));
             return v;
           })
      .def("items",
           [](const Record& r) {
             py::list items;
             for (const dk::NamedQuantity& q : dk::kRecordQuantities)
               items.append(py::make_tuple(std::string(q.name), q.quantity.get(r.rec)));
             return items;
           })
      .def(
          "get",
          [](const Record& r, const std::string& name, const py::object& fallback) -> py::object {
            const dk::NamedQuantity* q = dk::find_record_quantity(name);
            return q ? py::float_(q->quantity.get(r.rec)) : fallback;
          },
          py::arg("name"), py::arg("default") = py::none())
      .def(
          "to_dict",
          [](const Record& r) {
            py::dict d;
            for (const dk::NamedQuantity& q : dk::kRecordQuantities)
              d[py::str(std::string(q.name))] = q.quantity.get(r.rec);
            return d;
          })
      .def(
          "report", [](const Record& r) { return py::bytes(dk::result_report(r.rec)); },
          "The bytes of evap_output.dat for this record, as the program writes them.")
      .def("__getattr__",
           [](const Record&, const std::string& name) -> py::object {
             throw py::attribute_error(unknown_message("quantity", name, record_names()));
           })
      .def("__repr__", [](const Record& r) {
        return "<dravenkoltar.Record TEMP=" + dk::shortest_text(r.rec.TEMP) + " DRDT=" + dk::shortest_text(r.rec.DRDT) +
               ", " + std::to_string(dk::kRecordQuantities.size()) + " quantities>";
      });
  for (const dk::NamedQuantity& q : dk::kRecordQuantities) {
    const dk::Quantity quantity = q.quantity;
    record.def_property_readonly(std::string(q.name).c_str(),
                                 [quantity](const Record& r) { return quantity.get(r.rec); });
  }

  m.def("compute", &compute, py::arg("inputs"),
        "The complete run record of the state, with the given fields replaced.");
  m.def("_sweep", &sweep, py::arg("inputs"), py::arg("names"), py::arg("arrays"),
        py::arg("grid"), py::arg("jobs"), py::arg("shard_k"), py::arg("shard_n"),
        py::arg("columns"));
  m.def("_evaluate_only", &evaluate_only, py::arg("inputs"), py::arg("names"), py::arg("arrays"));
  m.def("_run", &run_in, py::arg("directory"));
  m.def("_columns", [] {
    // Every column that a sweep's table can have, in table order, as
    // dravenkoltar-sweep --columns lists them: (name, unit, meaning, role, input line or 0).
    // Role: "case"; "varied" for an input field that has a column only when it is varied;
    // "result" for the columns of every table (an input field among them holds the
    // case's value when it is varied).
    py::list out;
    const auto info = [](std::string_view name) -> const dk::QuantityInfo& {
      const dk::QuantityInfo* q = dk::find_quantity_info(name);
      if (q == nullptr) throw std::logic_error("no unit for the column " + std::string(name));
      return *q;
    };
    out.append(py::make_tuple("CASE", "-", "case number, from 1", "case", 0));
    for (const dk::InputField& f : dk::kInputFields) {
      if (f.member == nullptr || dk::sweep::is_result_column(f.name)) continue;
      const dk::QuantityInfo& q = info(f.name);
      out.append(py::make_tuple(std::string(f.name), std::string(q.unit), std::string(q.meaning),
                                "varied", f.line));
    }
    for (const dk::sweep::Column& c : dk::sweep::result_columns()) {
      const dk::QuantityInfo& q = info(c.name);
      const dk::InputField* f = dk::find_input_field(c.name);
      out.append(py::make_tuple(std::string(c.name), std::string(q.unit), std::string(q.meaning),
                                "result", f ? f->line : 0));
    }
    return out;
  });
#ifdef DK_WITH_EVOLVE
  m.def("_evolve", &evolve, py::arg("inputs"), py::arg("stops"), py::arg("every"),
        py::arg("points"), py::arg("at"), py::arg("cooling"), py::arg("path"),
        py::arg("path_name"), py::arg("rtol"));
  m.def("_evolve_columns", [] {
    // The columns of a trajectory, in row order, from the table that dravenkoltar-evolve
    // writes them by: (name, unit, meaning, "trajectory", input line or 0).
    py::list out;
    for (const dk::evolve::ColumnInfo& c : dk::evolve::kColumns) {
      const dk::InputField* f = dk::find_input_field(c.name);
      out.append(py::make_tuple(std::string(c.name), std::string(c.unit), std::string(c.meaning),
                                "trajectory", f && f->member ? f->line : 0));
    }
    return out;
  });
#endif
  m.attr("RECORD_NAMES") = record_names();
  m.attr("MAX_JOBS") = kMaxJobs;
}
