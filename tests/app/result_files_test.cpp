// The result files of records that the layers below the report compute: evap_output.dat
// and the eleven ablateinput*.dat files of the reference runs' records (the run's), byte
// for byte, and the diffusion-model files of records whose melt quantities the isotope
// layer computes.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/run_record.h"
#include "isotopes/ablation.h"
#include "report/ablate_files.h"
#include "report/result_report.h"
#include "tests/support/program_record.h"
#include "tests/support/result_files.h"
#include "tests/support/test_support.h"

namespace {

using dk::test::ablate_example;
using dk::test::expect_ablate_structure;
using dk::test::lines_of;
using dk::test::reference;

using dk::RunRecord;

// The record of a reference run, computed as the program does: first reading, the
// sections, the second reading from the same bytes.
RunRecord golden_record(const std::string& run) {
  return dk::test::program_record(reference(run, "evap_input.dat"));
}

// ---------------------------------------------------------------------------------------
// evap_output.dat

TEST(ResultReport, MatchesReferenceRuns) {
  for (const char* run : dk::test::kReferenceRuns) {
    SCOPED_TRACE(run);
    const std::string want = reference(run, "evap_output.dat");
    const std::string got = dk::result_report(golden_record(run));
    EXPECT_EQ(got.size(), 3404u);
    // Line by line first, for a readable failure, then the whole file.
    const std::vector<std::string> g = lines_of(got), w = lines_of(want);
    ASSERT_EQ(g.size(), w.size());
    for (std::size_t k = 0; k < g.size(); ++k) EXPECT_EQ(g[k], w[k]) << "line " << k + 1;
    EXPECT_EQ(got, want);
  }
}

// ---------------------------------------------------------------------------------------
// ablateinput*.dat

TEST(AblateFiles, MatchReferenceRuns) {
  for (const char* run : dk::test::kReferenceRuns) {
    SCOPED_TRACE(run);
    const RunRecord rec = golden_record(run);
    const dk::AblateCommon c = dk::ablate_common(rec);
    const auto steps = dk::ablate_time_steps(rec, c);
    std::string line1, line3, line4;
    for (int k = 0; k < dk::kAblateFileCount; ++k) {
      const dk::AblateFile& f = dk::kAblateFiles[k];
      const std::string got = dk::ablate_file(rec, c, f, steps[k]);
      EXPECT_EQ(got, reference(run, f.name)) << f.name;
      expect_ablate_structure(got);
      // Lines 1, 3, 4 and 7 are the same in all eleven files.
      const std::vector<std::string> l = lines_of(got);
      if (k == 0) {
        line1 = l[0];
        line3 = l[2];
        line4 = l[3];
      }
      EXPECT_EQ(l[0], line1) << f.name;
      EXPECT_EQ(l[2], line3) << f.name;
      EXPECT_EQ(l[3], line4) << f.name;
    }
  }
}

TEST(AblateFiles, TimeStepsChainFromTheirParents) {
  // At 2000 K with NUSSELTMULT 1 and the example radius and shrink rate. Each time step is
  // (parent's step * D) / D_parent, left to right. The Si step formed directly as
  // ((FINISHSEC * D) / RADIUS^2) / 500000 differs from the chained one in the last bit
  // here, and with exponents of 0.15 the 29Si and 18O steps chained from the Mg step
  // instead of their own parents differ too, so only the stated chain gives these bits.
  RunRecord r = ablate_example();
  r.TEMP = 2000.0;
  r.NUSSELTMULT = 1.0;
  r.BETAMG = 0.05;
  r.BETASI = 0.15;
  r.BETAFE = 0.15;
  r.BETAO = 0.15;
  r.VMELT = 20.0;
  r.XMELT = {0.3, 0.4, 0.1, 0.05, 0.1, 0.05};
  dk::ablation_quantities(r);
  const dk::AblateCommon c = dk::ablate_common(r);
  const double FINISHSEC = (0.1 * 0.01) / 2.5e-6;
  EXPECT_EQ(c.FINISHSEC, FINISHSEC);
  EXPECT_EQ(c.FINISHMIN, FINISHSEC / 60);
  const double DTAUMG = ((FINISHSEC * r.DMELTMG) / (0.1 * 0.1)) / 500000;
  EXPECT_EQ(c.DTAUMG, DTAUMG);
  EXPECT_EQ(c.ABLATIONRATE, -2.5e-6);
  EXPECT_EQ(c.REPORTINTERVAL, 500);

  const double DTAUSI = DTAUMG * r.DMELTSI / r.DMELTMG;
  const double DTAUFE = DTAUMG * r.DMELTFE / r.DMELTMG;
  const double DTAUO = DTAUMG * r.DMELTO / r.DMELTMG;
  const double want[dk::kAblateFileCount] = {
      DTAUMG,
      DTAUMG * r.DMELTMG25 / r.DMELTMG,
      DTAUSI,
      DTAUSI * r.DMELTSI29 / r.DMELTSI,
      DTAUFE,
      DTAUFE * r.DMELTFE56 / r.DMELTFE,
      DTAUMG * r.DMELTNA / r.DMELTMG,
      DTAUMG * r.DMELTCA / r.DMELTMG,
      DTAUMG * r.DMELTAL / r.DMELTMG,
      DTAUO,
      DTAUO * r.DMELTO18 / r.DMELTO,
  };
  const auto steps = dk::ablate_time_steps(r, c);
  for (int k = 0; k < dk::kAblateFileCount; ++k)
    EXPECT_EQ(steps[k], want[k]) << dk::kAblateFiles[k].name;

  const double direct_si = ((FINISHSEC * r.DMELTSI) / (0.1 * 0.1)) / 500000;
  EXPECT_NE(direct_si, DTAUSI);  // the case tells the orders apart
  EXPECT_NE(steps[2], direct_si);
  const double si29_from_mg = DTAUMG * r.DMELTSI29 / r.DMELTMG;
  const double o18_from_mg = DTAUMG * r.DMELTO18 / r.DMELTMG;
  EXPECT_NE(si29_from_mg, want[3]);
  EXPECT_NE(o18_from_mg, want[10]);
}

TEST(AblateFiles, ChainedSi29StepOfDryMultipliersRun) {
  // The same in a reference run: DTAUSI29 = DTAUSI * DMELTSI29 / DMELTSI, with DTAUSI
  // chained from DTAUMG; the direct form differs in its last bit for this run.
  const RunRecord r = golden_record("dry-multipliers");
  const dk::AblateCommon c = dk::ablate_common(r);
  const auto steps = dk::ablate_time_steps(r, c);
  const double FINISHSEC = (r.RADIUS * 0.01) / r.DRDT;
  const double DTAUMG = ((FINISHSEC * r.DMELTMG) / (r.RADIUS * r.RADIUS)) / 500000;
  const double DTAUSI = DTAUMG * r.DMELTSI / r.DMELTMG;
  const double DTAUSI29 = DTAUSI * r.DMELTSI29 / r.DMELTSI;
  EXPECT_EQ(steps[3], DTAUSI29);
  const double direct = ((FINISHSEC * r.DMELTSI29) / (r.RADIUS * r.RADIUS)) / 500000;
  EXPECT_NE(direct, DTAUSI29);
}

TEST(AblateFiles, ZeroShrinkRate) {
  // FINISHSEC = 0.001 / 0 = +INF, so line 1 shows INF, every time step is infinite with
  // positive diffusivities, and ABLATIONRATE = -0.0 is written without a sign.
  RunRecord r = ablate_example();
  r.DRDT = 0.0;
  r.TEMP = 2000.0;
  r.NUSSELTMULT = 1.0;
  r.VMELT = 20.0;
  r.XMELT = {0.3, 0.4, 0.1, 0.05, 0.1, 0.05};
  r.JMG24 = 1e-8;
  dk::ablation_quantities(r);
  const dk::AblateCommon c = dk::ablate_common(r);
  EXPECT_TRUE(std::signbit(c.ABLATIONRATE));
  EXPECT_EQ(c.ABLATIONRATE, 0.0);
  const auto steps = dk::ablate_time_steps(r, c);
  for (int k = 0; k < dk::kAblateFileCount; ++k) {
    const dk::AblateFile& f = dk::kAblateFiles[k];
    const std::string text = dk::ablate_file(r, c, f, steps[k]);
    expect_ablate_structure(text);
    const std::vector<std::string> l = lines_of(text);
    ASSERT_EQ(l.size(), 17u);
    EXPECT_EQ(l[0], "           INF") << f.name;
    EXPECT_EQ(l[3], "   0.00000E+00") << f.name;
    EXPECT_EQ(l[5], "           INF") << f.name;
    EXPECT_EQ(l[2], "   1.00000E-01") << f.name;
  }
  // The report of the same record: dr/dt 0, and a positive flux over a zero supply flux
  // is INF.
  const std::vector<std::string> rep = lines_of(dk::result_report(r));
  ASSERT_EQ(rep.size(), 102u);
  EXPECT_EQ(rep[4], " dr/dt (cm/s)    =    0.0000E+00");
  EXPECT_EQ(rep[37], " JMg/JMgablate          =           INF");
}

}  // namespace
