#include "core/program_exit.h"

#include <csignal>
#include <exception>
#include <string>

#include "core/fpu_precision.h"
#include "core/io_failure.h"
#include "core/output_file.h"

namespace dk {

void print_error(std::string_view program, std::string_view message) noexcept {
  try {
    std::string line(program);
    line += ": ";
    line += message;
    line += '\n';
    (void)write_all(2, line.data(), line.size());
  } catch (...) {
    // Out of memory for the message: nothing more can be said.
  }
}

namespace {

// The table's status for what ended the run, the most derived kind first.
int status_of(const std::exception& e, const ExitTable& statuses) {
  if (dynamic_cast<const BadInput*>(&e) != nullptr) return statuses.bad_input;
  if (dynamic_cast<const WriteFailure*>(&e) != nullptr ||
      dynamic_cast<const IoFailure*>(&e) != nullptr)
    return statuses.write_failure;
  if (dynamic_cast<const SolverFailure*>(&e) != nullptr) return statuses.solver_failure;
  if (dynamic_cast<const OutsideLimits*>(&e) != nullptr) return statuses.outside_limits;
  return statuses.other;
}

}  // namespace

int run_main(std::string_view program, const ExitTable& statuses,
             const std::function<int()>& body) noexcept {
  set_double_precision();
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    return body();
  } catch (const std::exception& e) {
    print_error(program, e.what());
    return status_of(e, statuses);
  } catch (...) {
    print_error(program, "an unknown failure");
    return statuses.other;
  }
}

}  // namespace dk
