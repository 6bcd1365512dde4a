#include "app/program.h"

#include <string>

#include "core/io_failure.h"
#include "core/output_file.h"
#include "report/ablate_files.h"
#include "report/result_report.h"
#include "run/compute.h"

namespace dk {
namespace {

class FileSecondReading final : public SecondReading {
 public:
  explicit FileSecondReading(InputSource& input) : input_(input) {}
  bool reread(RunRecord& rec) override { return read_input(input_, rec, nullptr); }

 private:
  InputSource& input_;
};

int missing_file(Console& console) {
  console.line({"Could not find data file...quite."});
  console.flush();
  return kExitInputMissing;
}

}  // namespace

void print_banner(Console& c) {
  c.line({" "});
  c.line({" "});
  c.line({"     +-----------------------------------+"});
  c.line({"     !          DRAVENKOLTAR             !"});
  c.line({"     !                                   !"});
  c.line({"     ! Returns dr/dt for a silicate melt !"});
  c.line({"     ! given T, PH2, and Ptotal          !"});
  c.line({"     !                                   !"});
  c.line({"     +-----------------------------------+"});
  c.line({" "});
}

int run_program(InputSource& input, Console& console) {
  try {
    RunRecord rec;
    print_banner(console);
    if (!read_input(input, rec, &console)) return missing_file(console);
    FileSecondReading second(input);
    if (!compute_run(rec, &console, second)) return missing_file(console);
    // The console so far must have reached standard output before any result file is
    // touched, so that a console that cannot be written stops the run here.
    console.flush();
    // The twelve files replace the previous run's together, once all are complete.
    ResultFiles files;
    write_result_report(rec, files);
    write_ablate_files(rec, files);
    files.commit();
    console.line({" "});
    console.line({" "});
    console.line({"Flux calculations complete."});
    console.line({" "});
    console.flush();
    return kExitComplete;
  } catch (const IoFailure& failure) {
    // The one place where a failure of the program's run is caught: the console is
    // flushed as far as it goes, then the three-line report.
    console.flush_quietly();
    const std::string report = failure.report();
    (void)write_all(2, report.data(), report.size());
    return kExitIoFailure;
  }
}

}  // namespace dk
