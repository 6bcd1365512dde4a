// Outputs that would replace an input or each other: refused before a tool runs. Files are
// told apart by what they are, not by how they are spelt (./a.csv and a.csv, a link and its
// target): an existing file by its device and inode, links followed; a file that does not
// exist yet by its path with the links of its existing part resolved. Only regular files
// and files still to be made can clash: two outputs to /dev/null are no mistake.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace dk::cli {

struct NamedFile {
  std::string what;                 // as the message names it: "--output", "the input file"
  std::optional<std::string> path;  // none: not given
};

// Throws BadInput naming both: "--output 'x.csv' and --profiles './x.csv' are the same
// file", "--output 'ei.dat' is the input file 'ei.dat': an output never replaces an input".
void check_distinct_files(const std::vector<NamedFile>& inputs,
                          const std::vector<NamedFile>& outputs);

}  // namespace dk::cli
