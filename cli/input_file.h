// The input file of a tool (dravenkoltar-evolve's --input, dravenkoltar-sweep's --base):
// read once and parsed once, as dravenkoltar reads it; a file the reader rejects is named
// with the line, field and text where the reader stopped, as dravenkoltar --check names
// them.
#pragma once

#include <string>
#include <string_view>

#include "run/evaluation.h"

namespace dk::cli {

struct InputFile {
  std::string bytes;  // as read, for a table's attributes
  Inputs inputs;
};

// Throws BadInput: "cannot open WHAT 'PATH': ..." (core/command_line.h), or
// "WHAT 'PATH' is not a valid input file: line L, field F: ...".
InputFile load_input_file(const std::string& path, std::string_view what);

}  // namespace dk::cli
