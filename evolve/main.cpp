// dravenkoltar-evolve: the droplet of an input file through time, one CSV table.
//
// Exit status: 0 a requested stop was reached; 3 the model left its limits (the rows so
// far are complete and kept); 1 the solver or a write failed (no --output file is left);
// 2 a bad command line, input file or path file (nothing is written).
#include <chrono>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>

#include "core/fpu_precision.h"
#include "core/io_failure.h"
#include "core/output_file.h"
#include "evolve/evolve.h"
#include "input/input_reader.h"
#include "sweep/cases.h"
#include "sweep/sinks.h"

namespace {

using namespace dk::evolve;

constexpr int kExitStopped = 0;
constexpr int kExitFailure = 1;
constexpr int kExitBadInput = 2;
constexpr int kExitOutOfLimits = 3;

constexpr const char* kUsage =
    "Usage: dravenkoltar-evolve [--input FILE] [--cooling K_PER_HOUR | --path FILE.csv]\n"
    "                           --until STOP... [--every SECONDS] [--points N]\n"
    "                           [--at ELEMENT=F1,F2,...]... [--rtol R] [--output FILE]\n"
    "       dravenkoltar-evolve --columns | --help | --version\n"
    "\n"
    "Follows the droplet of an evaporation input file through time: its oxides, radius and\n"
    "isotope ratios as it evaporates, integrated by CVODES. Writes one CSV table, a row at\n"
    "t = 0 (the record dravenkoltar computes for the file), rows as asked, and a row at the\n"
    "end.\n"
    "\n"
    "  --input FILE         the start (default ./evap_input.dat)\n"
    "  --cooling K_PER_HOUR temperature falling linearly from the file's TEMP\n"
    "  --path FILE.csv      conditions against time: header TIME (s) and any of TEMP,\n"
    "                       PTOTAL, PH2; linear between rows, from TIME 0 to the last row,\n"
    "                       which ends the run (default: the file's conditions throughout)\n"
    "  --until STOP         t=SECONDS, r=CM, T=K (with a temperature path) or ELEMENT=F,\n"
    "                       the fraction remaining of Mg, Si, Fe, Na, Ca, Al or O; at least\n"
    "                       one; the first reached ends the run\n"
    "  --every SECONDS      a row at every multiple of SECONDS\n"
    "  --points N           N rows logarithmically spaced over the six decades below the\n"
    "                       t= stop\n"
    "  --at ELEMENT=F,...   rows where that element's fraction remaining is F, ...\n"
    "  --rtol R             relative tolerance of the solver (default 1e-8)\n"
    "  --output FILE        the table to FILE, which appears when the run ends with status\n"
    "                       0 or 3 (default: standard output)\n"
    "  --columns            every column with its unit and meaning\n"
    "  --help, --version\n"
    "\n"
    "Exit status: 0 stopped as asked, 1 solver or write failure, 2 bad input, 3 the model\n"
    "left its limits (the reason on standard error).\n";

class BadCommandLine : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

void print_error(const std::string& message) {
  const std::string line = "dravenkoltar-evolve: " + message + "\n";
  (void)dk::write_all(2, line.data(), line.size());
}

void print_out(const std::string& text) {
  if (const int err = dk::write_all(1, text.data(), text.size()); err != 0)
    throw dk::sweep::SweepIoError(std::string("cannot write standard output: ") + std::strerror(err));
}

double finite_number(std::string_view option, std::string_view s) {
  double v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v))
    throw BadCommandLine(std::string(option) + " needs a finite number, not '" + std::string(s) + "'");
  return v;
}

std::string read_file(const std::string& path, const char* what) {
  dk::FileInputSource source(path);
  std::optional<std::string> bytes;
  try {
    bytes = source.load();
  } catch (const dk::IoFailure& f) {
    throw BadCommandLine(std::string("cannot read ") + what + " '" + path + "': " + f.what());
  }
  if (!bytes)
    throw BadCommandLine(std::string("cannot open ") + what + " '" + path + "': " + std::strerror(errno));
  return *bytes;
}

std::string column_list() {
  std::string s;
  for (const ColumnInfo& c : kColumns) {
    std::string line = std::string(c.name);
    line.resize(std::max<std::size_t>(line.size() + 1, 12), ' ');
    line += std::string(c.unit);
    line.resize(std::max<std::size_t>(line.size() + 1, 26), ' ');
    s += line + std::string(c.meaning) + "\n";
  }
  return s;
}

// Rows to the table, through a buffer of bounded size; progress on a terminal.
class TableWriter {
 public:
  explicit TableWriter(dk::sweep::TableSink& sink) : sink_(sink), progress_(::isatty(2) == 1) {
    buffer_ = header_line();
  }
  void row(const Row& r) {
    append_row(buffer_, r);
    ++rows_;
    if (buffer_.size() >= 1 << 16) flush();
    if (progress_) {
      const auto now = std::chrono::steady_clock::now();
      if (now - last_ >= std::chrono::milliseconds(200)) {
        last_ = now;
        char text[96];
        const int n = std::snprintf(text, sizeof text, "\rt = %.6g s, r = %.6g cm, %lld rows ",
                                    r[column_index("TIME")], r[column_index("RADIUS")],
                                    static_cast<long long>(rows_));
        (void)dk::write_all(2, text, static_cast<std::size_t>(n));
        shown_ = true;
      }
    }
  }
  void flush() {
    sink_.write(buffer_);
    buffer_.clear();
  }
  ~TableWriter() {
    if (shown_) (void)dk::write_all(2, "\n", 1);
  }

 private:
  dk::sweep::TableSink& sink_;
  std::string buffer_;
  long long rows_ = 0;
  bool progress_, shown_ = false;
  std::chrono::steady_clock::time_point last_{};
};

int run(int argc, char** argv) {
  std::string input = dk::kInputFileName;
  std::optional<std::string> path_file, output;
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::optional<std::string_view> inline_value;
    if (arg.starts_with("--")) {
      if (const std::size_t eq = arg.find('='); eq != std::string_view::npos) {
        inline_value = arg.substr(eq + 1);
        arg = arg.substr(0, eq);
      }
    }
    auto value = [&]() -> std::string {
      if (inline_value) return std::string(*inline_value);
      if (i + 1 >= argc) throw BadCommandLine("option " + std::string(arg) + " needs a value");
      return argv[++i];
    };
    if (arg == "--help" || arg == "-h") {
      print_out(kUsage);
      return kExitStopped;
    } else if (arg == "--version") {
      print_out("dravenkoltar-evolve " DK_VERSION " (SUNDIALS " DK_SUNDIALS_VERSION ")\n");
      return kExitStopped;
    } else if (arg == "--columns") {
      print_out(column_list());
      return kExitStopped;
    } else if (arg == "--input") {
      input = value();
    } else if (arg == "--path") {
      path_file = value();
    } else if (arg == "--output") {
      output = value();
    } else if (arg == "--cooling") {
      o.cooling = finite_number(arg, value());
    } else if (arg == "--until") {
      o.stops.push_back(parse_stop(value()));
    } else if (arg == "--at") {
      o.at.push_back(parse_fraction_rows(value()));
    } else if (arg == "--every") {
      o.every = every_seconds(finite_number(arg, value()));
    } else if (arg == "--points") {
      o.points = parse_points(value());
    } else if (arg == "--rtol") {
      o.rtol = finite_number(arg, value());
    } else {
      throw BadCommandLine("unknown argument '" + std::string(argv[i]) + "' (see --help)");
    }
  }
  check_has_stop(o);

  const std::string bytes = read_file(input, "input file");
  std::optional<dk::Inputs> start;
  try {
    start = dk::Inputs::from_bytes(bytes);
  } catch (const dk::IoFailure& f) {
    throw BadCommandLine("input file '" + input + "' is not a valid input file: " + f.what());
  }
  if (path_file) o.path = parse_path(read_file(*path_file, "path file"), *path_file);

  auto finish = [&](dk::sweep::TableSink& sink) {
    TableWriter writer(sink);
    const Result r = evolve(*start, o, [&](const Row& row) { writer.row(row); });
    writer.flush();
    return r;
  };
  Result result;
  if (output) {
    dk::sweep::AtomicFileSink sink(*output);
    result = finish(sink);
    if (result.ending != Ending::SolverFailed) sink.commit();
  } else {
    dk::sweep::FdSink sink(1, "standard output");
    result = finish(sink);
  }
  char when[64];
  std::snprintf(when, sizeof when, "%.17g", result.time);
  switch (result.ending) {
    case Ending::Stopped:
      return kExitStopped;
    case Ending::OutOfLimits:
      print_error(std::string("the model left its limits at t = ") + when + " s: " + result.reason);
      return kExitOutOfLimits;
    case Ending::SolverFailed:
      print_error(std::string("the solver failed at t = ") + when + " s: " + result.reason);
      return kExitFailure;
  }
  return kExitFailure;
}

}  // namespace

int main(int argc, char** argv) {
  dk::set_double_precision();
  // A file-size limit then fails the write (status 1, temporary file removed) instead of
  // killing the process with the table half written.
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    return run(argc, argv);
  } catch (const BadCommandLine& e) {
    print_error(e.what());
    return kExitBadInput;
  } catch (const BadOptions& e) {
    print_error(e.what());
    return kExitBadInput;
  } catch (const std::exception& e) {
    print_error(e.what());
    return kExitFailure;
  }
}
