#include "cli/input_file.h"

#include "core/command_line.h"
#include "core/io_failure.h"
#include "input/input_check.h"

namespace dk::cli {

InputFile load_input_file(const std::string& path, std::string_view what) {
  std::string bytes = load_named_file(path, what);
  const std::string named = std::string(what) + " " + quoted_text(path);
  try {
    Inputs inputs = Inputs::from_bytes(bytes);
    std::vector<std::string> warnings;
    for (const InputWarning& w : decimal_comma_warnings(bytes))
      warnings.push_back(named + ": line " + std::to_string(w.line) + ", " + w.field + ": " +
                         w.message);
    return {std::move(bytes), inputs, std::move(warnings)};
  } catch (const IoFailure& f) {
    // The reader failed: the check's reading of the same bytes fails at the same field
    // and says where.
    try {
      (void)list_input(bytes);
    } catch (const InputError& e) {
      throw BadInput(named + " is not a valid input file: " + e.what());
    }
    throw BadInput(named + " is not a valid input file: " + f.what());
  }
}

}  // namespace dk::cli
