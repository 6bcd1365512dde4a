// dravenkoltar-ablate: the diffusion-ablation model of one ablateinput file, or of a light
// and a heavy isotope's pair, one CSV table.
//
// Exit status: 0 the stop was reached; 3 the sphere shrank below the model's limit (the
// rows so far are complete and kept); 1 the solver or a write failed (no --output or
// --profiles file is left); 2 a bad command line or input file (nothing is written).
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "ablate/ablate.h"
#include "cli/column_list.h"
#include "cli/exit_statuses.h"
#include "cli/file_identity.h"
#include "cli/option_parser.h"
#include "core/command_line.h"
#include "core/number_text.h"
#include "core/program_exit.h"
#include "table/table_description.h"
#include "table/table_sink.h"
#ifdef DK_HAVE_NETCDF
#include "table/netcdf_sink.h"
#endif

namespace {

using namespace dk::ablate;
using dk::BadInput;

constexpr const dk::ExitTable& kExit = dk::cli::kTrajectoryExits;

constexpr const char* kUsage =
    "Usage: dravenkoltar-ablate FILE [HEAVY_FILE] [--until t=SECONDS|r=CM|F=FRACTION]\n"
    "                          [--every N] [--cells N] [--rtol R] [--output FILE]\n"
    "                          [--profiles FILE]\n"
    "                          [--format csv|netcdf]\n"
    "       dravenkoltar-ablate --columns | --help | --version\n"
    "\n"
    "The diffusion-ablation model of an ablateinput file that dravenkoltar writes: the\n"
    "tracer diffusing in a sphere whose surface recedes at the file's rate and leaves with\n"
    "the file's surface fractionation, integrated by CVODES on a grid clustered towards the\n"
    "surface. With the heavy isotope's file too (ablateinputMg.dat ablateinputMg25.dat),\n"
    "both tracers and their delta. One CSV table: a row at t = 0, one at every report\n"
    "interval of the (light) file, and one at the stop.\n"
    "\n"
    "  --until STOP      t=SECONDS, r=CM or F=FRACTION (of the light tracer remaining)\n"
    "                    (default: the file's finish time)\n"
    "  --every N         a row at every N-th report interval only (default 1: each)\n"
    "  --cells N         cells of the grid, 2 to 100000 (default 200)\n"
    "  --rtol R          relative tolerance of the solver (default 1e-9)\n"
    "  --output FILE     the table to FILE, which appears when the run ends with status 0\n"
    "                    or 3 (default: standard output)\n"
    "  --format FORMAT   csv (default) or netcdf: a NetCDF-4 file (--output FILE.nc), units\n"
    "                    and meanings as attributes, the rows along `time`; --profiles\n"
    "                    stays CSV\n"
    "  --profiles FILE   the concentrations at every row: TIME,R,C[,C_HEAVY], one line a\n"
    "                    cell centre and one at the surface\n"
    "  --columns         every column with its unit and meaning\n"
    "  --help, --version\n"
    "\n"
    "Exit status: 0 stopped as asked, 1 solver or write failure, 2 bad input, 3 the sphere\n"
    "shrank below 1e-6 of its start (the reason on standard error).\n";

std::string column_list() {
  std::vector<dk::cli::ColumnLine> lines;
  for (const ColumnInfo& c : kColumns) lines.push_back({c.name, c.unit, c.meaning});
  return dk::cli::column_list(lines, {15, 1, 23, 1});
}

struct CommandLine {
  // files[0] is the light tracer's and files[1], if given, the heavy one's.
  std::vector<std::string> files;
  std::optional<std::string> output, profiles;
  Options options;
  bool netcdf = false;
  std::string command_line;  // for a NetCDF table's attributes
};

int cells_of(const std::string& v) {
  const std::optional<std::uint64_t> n = dk::whole_number(dk::trim_blanks(v));
  // The range is tested on the 64-bit value, before the cast to int could cut a huge number down
  // to one that looks valid.
  if (!n || *n < kMinCells || *n > kMaxCells)
    throw BadInput("--cells needs a whole number from " + std::to_string(kMinCells) + " to " +
                   std::to_string(kMaxCells) + ", not " + dk::quoted_text(v));
  return static_cast<int>(*n);
}

std::int64_t every_of(const std::string& v) {
  const std::optional<std::uint64_t> n = dk::whole_number(dk::trim_blanks(v));
  if (!n || *n < 1 || *n > static_cast<std::uint64_t>(INT64_MAX))
    throw BadInput("--every needs a whole number of report intervals from 1, not " +
                   dk::quoted_text(v));
  return static_cast<std::int64_t>(*n);
}

double finite_number(const char* option, const std::string& v) {
  const std::optional<double> x = dk::option_number(v);
  if (!x) throw BadInput(std::string(option) + " needs a finite number, not " + dk::quoted_text(v));
  return *x;
}

// False when --help, --version or --columns answered the command line.
bool parse_command_line(int argc, char** argv, CommandLine& cl) {
  Options& o = cl.options;
  std::vector<dk::cli::Option> options = dk::cli::answering_options(
      kUsage, "dravenkoltar-ablate " DK_VERSION " (SUNDIALS " DK_SUNDIALS_VERSION ")\n",
      column_list);
  options.insert(options.end(),
                 {
                     {.name = "--until",
                      .takes_value = true,
                      .apply = [&](const std::string& v) { o.stop = parse_stop(v); },
                      .once = true},
                     {.name = "--cells",
                      .takes_value = true,
                      .apply = [&](const std::string& v) { o.cells = cells_of(v); },
                      .once = true},
                     {.name = "--every",
                      .takes_value = true,
                      .apply = [&](const std::string& v) { o.every = every_of(v); },
                      .once = true},
                     {.name = "--rtol",
                      .takes_value = true,
                      .apply = [&](const std::string& v) { o.rtol = finite_number("--rtol", v); },
                      .once = true},
                     {.name = "--output",
                      .takes_value = true,
                      .apply = [&](const std::string& v) { cl.output = v; },
                      .once = true},
                     {.name = "--profiles",
                      .takes_value = true,
                      .apply = [&](const std::string& v) { cl.profiles = v; },
                      .once = true},
                     {.name = "--format",
                      .takes_value = true,
                      .apply =
                          [&](const std::string& v) {
                            cl.netcdf =
                                dk::table::parse_table_format(v) == dk::table::TableFormat::Netcdf;
                          },
                      .once = true},
                 });
  auto operand = [&](const std::string& v) {
    if (cl.files.size() == 2)
      throw BadInput("unexpected argument " + dk::quoted_text(v) +
                     ": at most two files, the light and the heavy tracer's (see --help)");
    cl.files.push_back(v);
  };
  if (!dk::cli::parse_command_line(argc, argv, options, operand)) return false;
  if (cl.files.empty()) throw BadInput("no ablation input file given (see --help)");
  if (cl.output && cl.profiles && *cl.output == *cl.profiles)
    throw BadInput("--output and --profiles name the same file " + dk::quoted_text(*cl.output));
  dk::cli::check_distinct_files(
      {{"the ablation input file", cl.files[0]},
       {"the heavy isotope's ablation input file",
        cl.files.size() == 2 ? std::optional(cl.files[1]) : std::nullopt}},
      {{"--output", cl.output}, {"--profiles", cl.profiles}});
  if (cl.netcdf) {
#ifndef DK_HAVE_NETCDF
    throw BadInput("--format netcdf: this build has no NetCDF (configure found no libnetcdf-dev)");
#endif
    if (!cl.output) throw BadInput("--format netcdf writes a file: give --output FILE.nc");
  }
  cl.command_line = dk::table::command_line_text(argc, argv);
  return true;
}

AblateFile load(const std::string& path) {
  // The parser returns plain numbers, so nothing refers to the file's bytes after this call.
  return parse_ablate_file(dk::load_named_file(path, "ablation input file"),
                           "ablation input file " + dk::quoted_text(path));
}

// A table's text through a bounded buffer into its sink.
class Buffered {
 public:
  // The text starts with the header, so even a table without rows has one. Destruction writes
  // nothing: the owner must call flush() at the end or lose the tail.
  Buffered(dk::table::TableSink& sink, std::string header)
      : sink_(sink), text_(std::move(header)) {}
  std::string& text() { return text_; }
  void maybe_flush() {
    // The 65536 bytes are a threshold, not a cap: the test comes after a row or a whole profile
    // has been added, so the text can run past it.
    if (text_.size() >= 1 << 16) flush();
  }
  void flush() {
    sink_.write(text_);
    text_.clear();
  }

 private:
  dk::table::TableSink& sink_;
  std::string text_;
};

void append_profile(std::string& out, const Profile& p) {
  Row line{};
  // An empty heavy span means one tracer. Row serves here only as a holder of ten doubles, of
  // which the first three or four are written.
  const int columns = p.heavy.empty() ? 3 : 4;
  // The points are the cell centres and then the surface: a grid of 200 cells gives 201 lines for
  // each row of the table.
  for (std::size_t i = 0; i < p.r.size(); ++i) {
    line[0] = p.time;
    line[1] = p.r[i];
    line[2] = p.light[i];
    if (columns == 4) line[3] = p.heavy[i];
    append_row(out, line, columns);
  }
}

// The sink of --output or standard output, and of --profiles.
struct Sinks {
  // write_tables fills just one of out, file and netcdf. table() falls back on out, so calling it
  // before that would dereference an empty optional.
  std::optional<dk::table::FdSink> out;
  std::optional<dk::table::AtomicFileSink> file, profiles;
#ifdef DK_HAVE_NETCDF
  std::optional<dk::table::NetcdfSink> netcdf;
#endif
  dk::table::TableSink& table() {
#ifdef DK_HAVE_NETCDF
    if (netcdf) return *netcdf;
#endif
    // The cast gives both branches the common base type, which ?: needs for two different sink
    // types.
    return file ? static_cast<dk::table::TableSink&>(*file) : *out;
  }
  void commit() {
    // The profiles go first: if their commit throws, the table is not committed without them.
    // Standard output has nothing to commit.
    if (profiles) profiles->commit();
    if (file) file->commit();
#ifdef DK_HAVE_NETCDF
    if (netcdf) netcdf->commit();
#endif
  }
};

#ifdef DK_HAVE_NETCDF
// --format netcdf: the table's first `columns` columns along `time`, with the files' texts.
dk::table::TableDescription netcdf_table(const CommandLine& cl, int columns) {
  dk::table::TableDescription d;
  d.shape = dk::table::TableDescription::Shape::Trajectory;
  // Taken in the order of kColumns, which is also the order of the values in a row.
  for (int i = 0; i < columns; ++i)
    d.columns.push_back({std::string(kColumns[i].name), std::string(kColumns[i].unit),
                         std::string(kColumns[i].meaning), false});
  d.attributes = {{"program", "dravenkoltar-ablate " DK_VERSION},
                  {"command_line", cl.command_line}};
  // The attributes keep the name and the text of each input: input_file and input for the light
  // tracer, input_heavy_file and input_heavy for the heavy one.
  for (std::size_t i = 0; i < cl.files.size(); ++i) {
    const std::string which = i == 0 ? "input" : "input_heavy";
    d.attributes.emplace_back(which + "_file", cl.files[i]);
    d.attributes.emplace_back(which, dk::load_named_file(cl.files[i], "ablation input file"));
  }
  return d;
}
#endif

Result write_tables(const CommandLine& cl, const AblateFile& light,
                    const std::optional<AblateFile>& heavy) {
  // Declared before the buffers, which hold references to these sinks, and so destroyed after
  // them.
  Sinks sinks;
  const int columns = heavy ? kColumnCount : kLightColumns;
#ifdef DK_HAVE_NETCDF
  if (cl.netcdf)
    sinks.netcdf.emplace(*cl.output, netcdf_table(cl, columns));
  else
#endif
      if (cl.output)
    sinks.file.emplace(*cl.output);
  else
    sinks.out.emplace(1, "standard output");
  if (cl.profiles) sinks.profiles.emplace(*cl.profiles);
  // The NetCDF sink too is handed this CSV text, header first.
  Buffered table(sinks.table(), header_line(columns));
  std::optional<Buffered> profiles;
  if (sinks.profiles)
    profiles.emplace(*sinks.profiles, heavy ? "TIME,R,C,C_HEAVY\n" : "TIME,R,C\n");
  // Left empty without --profiles; the run then skips building the profiles altogether.
  ProfileSink to_profiles;
  if (profiles)
    to_profiles = [&](const Profile& p) {
      append_profile(profiles->text(), p);
      profiles->maybe_flush();
    };
  const Result r = ablate(
      light, heavy, cl.options,
      [&](const Row& row) {
        append_row(table.text(), row, columns);
        table.maybe_flush();
      },
      to_profiles);
  // What is still in the buffers must reach the sinks before they are committed.
  table.flush();
  if (profiles) profiles->flush();
  // A failed run returns without a commit, and an exception from ablate() skips it too, so the
  // sinks are destroyed uncommitted; rows already sent to standard output stay there.
  if (r.ending != Ending::SolverFailed) sinks.commit();
  return r;
}

int report_ending(const Result& result) {
  for (const std::string& w : result.warnings)
    dk::print_error("dravenkoltar-ablate", "warning: " + w);
  char when[64];
  std::snprintf(when, sizeof when, "%.17g", result.time);
  switch (result.ending) {
    case Ending::Stopped:
      dk::print_error("dravenkoltar-ablate",
                      std::string("stopped at t = ") + when + " s by " + result.reason);
      return kExit.done;
    case Ending::OutOfLimits:
      dk::print_error("dravenkoltar-ablate", std::string("the model left its limits at t = ") +
                                                 when + " s: " + result.reason);
      return kExit.outside_limits;
    case Ending::SolverFailed:
      dk::print_error("dravenkoltar-ablate",
                      std::string("the solver failed at t = ") + when + " s: " + result.reason);
      return kExit.solver_failure;
  }
  return kExit.solver_failure;
}

int run(int argc, char** argv) {
  CommandLine cl;
  if (!parse_command_line(argc, argv, cl)) return kExit.done;
  const AblateFile light = load(cl.files[0]);
  std::optional<AblateFile> heavy;
  if (cl.files.size() == 2) {
    heavy = load(cl.files[1]);
    check_pair(light, *heavy, "ablation input file " + dk::quoted_text(cl.files[0]),
               "ablation input file " + dk::quoted_text(cl.files[1]));
  }
  check_options(cl.options, light);
  return report_ending(write_tables(cl, light, heavy));
}

}  // namespace

int main(int argc, char** argv) {
  return dk::run_main("dravenkoltar-ablate", kExit, [&] { return run(argc, argv); });
}
