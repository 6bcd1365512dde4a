// Small helpers shared by the tests: whole-file reading and writing, line splitting, and
// the second reading of an input file held in memory.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "input/input_reader.h"
#include "run/compute.h"

namespace dk::test {

inline std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A file of a reference run in the shared folder beside the project (golden/<run>/<file>),
// or nullopt when it is not there.
inline std::optional<std::string> golden(const std::string& run, const std::string& file) {
#ifdef DK_SHARED_DIR
  std::ifstream in(std::string(DK_SHARED_DIR) + "/golden/" + run + "/" + file, std::ios::binary);
  if (in) return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
#else
  (void)run;
  (void)file;
#endif
  return std::nullopt;
}

// The lines of a text without their line feeds (a last line without one included).
inline std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

// The second reading as the program does it: the same bytes, read silently.
class BytesSecondReading final : public SecondReading {
 public:
  explicit BytesSecondReading(std::string bytes) : bytes_(std::move(bytes)) {}
  bool reread(RunRecord& rec) override {
    read_input_fields(bytes_, rec, nullptr);
    return true;
  }

 private:
  std::string bytes_;
};

}  // namespace dk::test
