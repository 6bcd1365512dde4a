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

int run_main(std::string_view program, const ExitTable& statuses,
             const std::function<int()>& body) noexcept {
  set_double_precision();
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    return body();
  } catch (const BadInput& e) {
    print_error(program, e.what());
    return statuses.bad_input;
  } catch (const WriteFailure& e) {
    print_error(program, e.what());
    return statuses.write_failure;
  } catch (const IoFailure& e) {
    print_error(program, e.what());
    return statuses.write_failure;
  } catch (const SolverFailure& e) {
    print_error(program, e.what());
    return statuses.solver_failure;
  } catch (const OutsideLimits& e) {
    print_error(program, e.what());
    return statuses.outside_limits;
  } catch (const std::exception& e) {
    print_error(program, e.what());
    return statuses.other;
  } catch (...) {
    print_error(program, "an unknown failure");
    return statuses.other;
  }
}

}  // namespace dk
