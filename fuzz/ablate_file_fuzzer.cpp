// libFuzzer target: the reader of the diffusion-ablation model's input files
// (ablate/ablate_file.h) on arbitrary bytes.
//
// A file is either refused with BadInput, its message naming the file ("f.dat line 5 ..."), or
// read to seven values that a run can start from: every value finite, D, R0, the time step
// and the finish time above 0, the ablation rate below 0, beta not negative, a report
// interval of at least 1, and a time between rows that is a positive finite double (the
// reader promises all of it: a run divides by these). The same bytes read twice give the
// same bits, and the pair check of a file against itself passes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "ablate/ablate_file.h"
#include "core/error.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "ablate file fuzzer: %s\n", what);
  std::abort();
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void check_accepted(const dk::ablate::AblateFile& f, std::string_view bytes) {
  const double values[] = {f.finish_minutes, f.diffusivity, f.radius,
                           f.ablation_rate,  f.beta,        f.time_step};
  for (double v : values)
    if (!std::isfinite(v)) fail("accepted a value that is not finite");
  if (!(f.finish_minutes > 0 && f.diffusivity > 0 && f.radius > 0 && f.time_step > 0))
    fail("accepted a time, diffusivity, radius or step not above 0");
  if (!(f.ablation_rate < 0)) fail("accepted an ablation rate not below 0");
  if (!(f.beta >= 0)) fail("accepted a negative beta");
  if (f.report_interval < 1) fail("accepted a report interval below 1");
  const double row = f.row_interval();
  if (!(std::isfinite(row) && row > 0)) fail("accepted a file whose rows have no time between");
  const dk::ablate::AblateFile again = dk::ablate::parse_ablate_file(bytes, "f.dat");
  if (!same_bits(again.radius, f.radius) || !same_bits(again.beta, f.beta) ||
      again.report_interval != f.report_interval)
    fail("the same bytes read to other values");
  dk::ablate::check_pair(f, again, "f.dat", "g.dat");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  dk::ablate::AblateFile f;
  try {
    f = dk::ablate::parse_ablate_file(bytes, "f.dat");
  } catch (const dk::BadInput& e) {
    if (!std::string_view(e.what()).starts_with("f.dat "))
      fail("a refusal that does not name the file");
    return 0;
  }
  check_accepted(f, bytes);
  return 0;
}
