// Helpers shared by the tests: whole files and lines, the data kept in the repository
// (reference runs, the example input), temporary directories, and child processes of the
// built programs (as an unprivileged user where the test needs one). They need only the
// core layer; the program's own computation of a file's bytes is in program_record.h.
#pragma once

#include <sys/types.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/quantity.h"
#include "core/run_record.h"

namespace dk::test {

// ---------------------------------------------------------------------------------------
// Files and lines

std::string read_bytes(const std::filesystem::path& path);
void write_bytes(const std::filesystem::path& path, const std::string& bytes);

// The lines of a text without their line feeds (a last line without one included).
std::vector<std::string> split_lines(const std::string& text);

// The comma-separated cells of a line of a table.
std::vector<std::string> split_cells(const std::string& line);

// The names in a directory.
std::set<std::string> entries(const std::filesystem::path& dir);

// The bits of a double, for comparisons that tell -0 from 0 and NaNs apart.
inline std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

// Every double of the two records has the same bits (NaNs included).
inline bool same_bits(const RunRecord& a, const RunRecord& b) {
  return std::memcmp(&a, &b, sizeof(RunRecord)) == 0;
}

// Sets a quantity of the record (the inverse of Quantity::get).
inline void set_quantity(RunRecord& rec, const Quantity& q, double x) {
  if (q.scalar)
    rec.*q.scalar = x;
  else
    (rec.*q.array)[q.index] = x;
}

// ---------------------------------------------------------------------------------------
// The 37 lines of an input file as the tests know them, written out here apart from the
// program's own table (which a test checks against this one): the line, the quantity's
// name and the record field it fills (none for lines 26 and 36).

struct FileField {
  int line;
  const char* name;
  double RunRecord::*member;
};
extern const std::array<FileField, 37> kFileFields;

// ---------------------------------------------------------------------------------------
// Data in the repository. A file that is not there throws, which fails the test.

// The six complete reference runs under tests/reference/.
inline constexpr std::array<const char*, 6> kReferenceRuns = {"reference-h2",  "dry-multipliers",
                                                              "cai-1476K",     "dry-1733K",
                                                              "hot-2345K-tau", "nofe-nona-1912K"};

// A path inside the source tree (relative to its top).
std::filesystem::path source_path(const std::string& relative);
// The bytes of a file of the source tree.
std::string source_file(const std::string& relative);
// The bytes of one file of a reference run (tests/reference/<run>/<file>).
std::string reference(const std::string& run, const std::string& file);
// The shipped example input, examples/evap_input.dat.
std::string example_input();

// The four closing lines of a complete run's console: " ", " ",
// "Flux calculations complete.", " " (each console line starts with a blank).
inline constexpr std::string_view kClosingLines = "  \n  \n Flux calculations complete.\n  \n";

// The input with line k (1-based) replaced by the given text; an input with one value per
// line (the example) thus has field k replaced.
std::string with_fields(const std::string& bytes,
                        const std::vector<std::pair<int, std::string>>& edits);

// ---------------------------------------------------------------------------------------
// Temporary directories

// A fresh directory under the system's temporary directory, removed with its contents
// afterwards (write permission is given back first, for the read-only cases).
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// ---------------------------------------------------------------------------------------
// Child processes

// The user that permission tests run as. Root ignores file and directory permissions, so
// when the tests run as root this is "nobody"; otherwise the tests' own user, with nothing
// to change. Throws when the tests run as root and there is no such user.
struct User {
  uid_t uid;
  gid_t gid;
};
std::optional<User> unprivileged_user();
// Makes the user the owner of the path and of everything under it.
void give_to(const std::filesystem::path& path, const User& user);
// A copy of the program in `dir` that belongs to the user: the build tree may sit under a
// directory that the user cannot enter.
std::filesystem::path program_copy_for(const User& user, const std::string& program,
                                       const std::filesystem::path& dir);

struct Outcome {
  int status = -1;  // exit status, or -signal when the child was killed
  std::string out;  // standard output (empty when it was not captured)
  std::string err;  // standard error
};

struct Launch {
  mode_t umask = 022;
  const char* stdout_device = nullptr;  // e.g. /dev/full: standard output opened there
  bool stdout_closed_pipe = false;      // standard output a pipe whose reader has gone
  long long file_size_limit = -1;       // RLIMIT_FSIZE in bytes, -1 for none
  std::optional<User> user;             // the child drops to this user before it starts
};

// Starts `program` with `args` in working directory `cwd`, standard input /dev/null,
// standard output to `out` (unless the launch says otherwise) and standard error to `err`.
// SIGINT, SIGTERM, SIGHUP, SIGPIPE and SIGXFSZ start with their default actions and
// unblocked, whatever the tests inherited.
pid_t spawn(const std::string& program, const std::vector<std::string>& args,
            const std::filesystem::path& cwd, const std::filesystem::path& out,
            const std::filesystem::path& err, const Launch& launch = {});
// The exit status of a child, or -signal when it was killed.
int wait_for(pid_t pid);

// Runs `program` in `work`; standard output and error are captured in files in
// `capture`, a directory apart from `work`, so that `work` holds only what the program
// leaves there.
Outcome run_in(const std::string& program, const std::vector<std::string>& args,
               const std::filesystem::path& work, const std::filesystem::path& capture,
               const Launch& launch = {});

}  // namespace dk::test
