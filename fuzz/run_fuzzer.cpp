// libFuzzer target: the whole run on an arbitrary evap_input.dat.
//
// Each input is written as evap_input.dat into a private temporary directory (the
// working directory of the fuzzing process) and the program's run is made on it with a
// console that keeps its lines in memory. Whatever the bytes:
//   - no crash, no sanitizer report, no exception out of the run;
//   - the run ends complete (status 0) exactly when the input reader accepts the bytes,
//     and through the failure report (status 255) exactly when it does not: the model
//     and the result files never fail on their own in a writable directory;
//   - a complete run leaves evap_output.dat of 3404 bytes and the eleven ablateinput
//     files of 311 bytes each, and its console ends with the closing lines;
//   - a failed run leaves no result file.
// Failure reports go to standard error; run with -close_fd_mask=2 to silence them (the
// fuzzer's own reports still appear).
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/program.h"
#include "core/console.h"
#include "core/io_failure.h"
#include "core/run_record.h"
#include "input/input_reader.h"
#include "report/ablate_files.h"
#include "report/result_report.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "run fuzzer: %s\n", what);
  std::abort();
}

// Size of the file, or -1 when there is none.
long long file_size(const char* name) {
  struct stat st;
  if (::stat(name, &st) != 0) return -1;
  return static_cast<long long>(st.st_size);
}

void remove_results() {
  ::unlink(dk::kReportFileName);
  for (const dk::AblateFile& f : dk::kAblateFiles) ::unlink(f.name);
}

void write_input(std::string_view bytes) {
  std::FILE* f = std::fopen(dk::kInputFileName, "wb");
  if (f == nullptr) fail("cannot create evap_input.dat in the fuzzing directory");
  if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0)
    fail("cannot write evap_input.dat in the fuzzing directory");
}

bool reader_accepts(std::string_view bytes) {
  dk::RunRecord rec;
  try {
    dk::read_input_fields(bytes, rec, nullptr);
    return true;
  } catch (const dk::IoFailure&) {
    return false;
  }
}

bool ends_with(const std::string& s, std::string_view tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

char g_dir[] = "/tmp/dravenkoltar-run-fuzzer-XXXXXX";

// At a normal exit the directory goes; after a finding it stays, with the last input.
void remove_directory() {
  remove_results();
  ::unlink(dk::kInputFileName);
  if (::chdir("/") == 0) ::rmdir(g_dir);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A directory of our own, so that the result files land nowhere else.
  if (::mkdtemp(g_dir) == nullptr || ::chdir(g_dir) != 0) fail("cannot make the fuzzing directory");
  std::atexit(remove_directory);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  remove_results();
  write_input(bytes);

  dk::FileInputSource input;
  dk::StringConsole console;
  int status = -1;
  try {
    status = dk::run_program(input, console);
  } catch (...) {
    fail("exception out of the run");
  }

  const bool accepted = reader_accepts(bytes);
  if (accepted) {
    if (status != dk::kExitComplete) fail("accepted input but the run did not complete");
    if (file_size(dk::kReportFileName) != 3404) fail("evap_output.dat is not 3404 bytes");
    for (const dk::AblateFile& f : dk::kAblateFiles)
      if (file_size(f.name) != 311) fail("an ablateinput file is not 311 bytes");
    if (!ends_with(console.text, " Flux calculations complete.\n  \n"))
      fail("complete run without its closing lines");
  } else {
    if (status != dk::kExitIoFailure) fail("rejected input but the run did not fail");
    if (file_size(dk::kReportFileName) >= 0) fail("failed run left evap_output.dat");
    for (const dk::AblateFile& f : dk::kAblateFiles)
      if (file_size(f.name) >= 0) fail("failed run left an ablateinput file");
  }
  return 0;
}
