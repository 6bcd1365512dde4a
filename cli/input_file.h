// The input file of a tool (dravenkoltar-evolve's --input, dravenkoltar-sweep's --base):
// read once and parsed once, as dravenkoltar reads it; a file the reader rejects is named
// with the line, field and text where the reader stopped, as dravenkoltar --check names
// them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "run/evaluation.h"

namespace dk::cli {

struct InputFile {
  std::string bytes;  // as read, for a table's attributes
  Inputs inputs;
  // "WHAT 'PATH': line 8, TEMP: the comma after '1873' ends the value, ..." for each
  // decimal comma (input/input_check.h), in line order: the tools print each as a warning.
  std::vector<std::string> warnings;
};

// Throws BadInput: "cannot open WHAT 'PATH': ..." (core/command_line.h), or
// "WHAT 'PATH' is not a valid input file: line L, field F: ...".
InputFile load_input_file(const std::string& path, std::string_view what);

}  // namespace dk::cli
