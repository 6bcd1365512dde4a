// Evaluates the state of an input file through the library and prints its shrink rate.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "run/evaluation.h"

int print_shrink_rate(const char* input_path) {
  std::ifstream in(input_path, std::ios::binary);
  if (!in) return 1;
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const dk::RunRecord rec = dk::evaluate(dk::Inputs::from_bytes(bytes));
  std::printf("dr/dt = %.15E cm/s\n", rec.DRDT);
  return 0;
}
