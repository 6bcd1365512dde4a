// Checks of the result files shared by the report's tests and those of the reports of
// computed records: the lines of a file, the fixed structure of an ablateinput*.dat file,
// and the record of the worked example of the diffusion-model files.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/run_record.h"

namespace dk::test {

// Lines without their line feeds; the text must end with one.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t lf = text.find('\n', at);
    if (lf == std::string::npos) {
      ADD_FAILURE() << "text does not end with a line feed";
      lines.push_back(text.substr(at));
      break;
    }
    lines.push_back(text.substr(at, lf - at));
    at = lf + 1;
  }
  return lines;
}

// The ten lines that end every ablateinput*.dat file.
inline const char* const kLegend[] = {"  ",
                                      " Above inputs are:",
                                      "   finish time in minutes",
                                      "   diffusion coeff in cm^2/sec",
                                      "   initial radius in cm",
                                      "   ablation rate in cm/s",
                                      "   surface fractionation J/Jablate",
                                      "   dimensionless time step ",
                                      "   report interval",
                                      "  "};

// The structure of an ablateinput*.dat file: 311 bytes, six values, the report interval,
// the legend.
inline void expect_ablate_structure(const std::string& text) {
  EXPECT_EQ(text.size(), 311u);
  EXPECT_EQ(text.find('\r'), std::string::npos);
  const std::vector<std::string> l = lines_of(text);
  ASSERT_EQ(l.size(), 17u);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(l[k].size(), 14u) << "line " << k + 1;
  EXPECT_EQ(l[6], "    500");
  for (int k = 0; k < 10; ++k) EXPECT_EQ(l[7 + k], kLegend[k]) << "line " << k + 8;
}

// The record of the worked example of the diffusion-model files.
inline RunRecord ablate_example() {
  // The made-up values of the example: RADIUS 0.1, DRDT 2.5e-6, a diffusivity of
  // 1.234e-5 and a surface fractionation of 0.987654 (for the Mg file).
  RunRecord r;
  r.RADIUS = 0.1;
  r.DRDT = 2.5e-6;
  r.DMELTMG = 1.234e-5;
  r.FRACMG = 0.987654;
  return r;
}

}  // namespace dk::test
