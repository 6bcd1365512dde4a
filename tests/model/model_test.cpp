// The evaporation model SHRINKO2 and its parts: mole fractions, oxygen partial pressure,
// Shomate thermochemistry, FeO activity, gas diffusion, fluxes, molar volume and shrink rate.
//
// Expected values come from the model's worked examples (quoted to the digits they are
// known to), from hand derivations noted beside them, and from the two reference runs in
// tests/reference (the console prints 15 or 16 significant digits).
#include "model/shrinko2.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "core/console.h"
#include "model/activity.h"
#include "model/composition.h"
#include "model/gas_diffusion.h"
#include "model/thermochemistry.h"
#include "tests/model/reference_inputs.h"
#include "tests/support/test_support.h"

namespace dk {
namespace {

using dk::test::split_lines;

using dk::test::reference_inputs;

// The 24Mg evaluation of the golden run dry-multipliers: hydrogen-free gas at 1e-3 bar and
// 1800 K, evaporation coefficients below 1, ACTMGO 1.3; the driver has set the multipliers
// to 1 and MASSMG to 23.98504 for this evaluation.
ShrinkInputs dry_inputs() {
  ShrinkInputs in = reference_inputs();
  in.RADIUS = 0.05;
  in.WTMGO = 12.5;
  in.WTSIO2 = 48.0;
  in.WTFEO = 8.5;
  in.WTNA2O = 2.5;
  in.WTCAO = 18.0;
  in.WTAL2O3 = 10.5;
  in.TEMP = 1800.0;
  in.PTOTAL = 1.0e-3;
  in.PH2 = 0.0;
  in.GAMMAMG = 0.15;
  in.GAMMASIO = 0.1;
  in.GAMMACA = 0.3;
  in.GAMMAAL = 0.05;
  in.ACTMGO = 1.3;
  in.MASSSIO = 44.08;
  in.MASSFE = 55.845;
  return in;
}

ShrinkInputs with_composition(ShrinkInputs in, const OxideArray& w) {
  in.WTMGO = w[0];
  in.WTSIO2 = w[1];
  in.WTFEO = w[2];
  in.WTNA2O = w[3];
  in.WTCAO = w[4];
  in.WTAL2O3 = w[5];
  return in;
}

ShrinkOutputs evaluate(const ShrinkInputs& in, Console* console = nullptr) {
  ShrinkOutputs out;
  std::memset(&out, 0, sizeof out);
  SHRINKO2(in, out, console);
  return out;
}

std::string console_text(const ShrinkInputs& in) {
  StringConsole console;
  evaluate(in, &console);
  return console.text;
}

// |actual - expected| <= rel |expected|.
void expect_relative(double actual, double expected, double rel, const std::string& what) {
  EXPECT_NEAR(actual, expected, rel * std::fabs(expected)) << what;
}

const char* const kOxide[6] = {"MgO", "SiO2", "FeO", "Na2O", "CaO", "Al2O3"};

// ---------------------------------------------------------------------------------------
// Mole fractions

struct MoleFractionCase {
  const char* name;
  OxideArray wt;
  OxideArray x;    // expected XMELT
  double abs_tol;  // 0: exact
};

TEST(MoleFractions, WorkedCompositions) {
  const MoleFractionCase cases[] = {
      // Worked example, six decimals: (w/100)/MOLWT normalised.
      {"CaO-Al2O3 melt",
       {10, 45, 0, 0, 25, 20},
       {0.151356, 0.456957, 0, 0, 0.272007, 0.119680},
       5e-7},
      // n(MgO) / n(MgO) is exactly 1; the other five are 0 / S.
      {"MgO only", {100, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}, 0},
      // Hand derivation: n(FeO) / n(FeO).
      {"FeO only, 37 wt%", {0, 0, 37, 0, 0, 0}, {0, 0, 1, 0, 0, 0}, 0},
  };
  for (const MoleFractionCase& c : cases) {
    const ShrinkOutputs out = evaluate(with_composition(reference_inputs(), c.wt));
    for (int i = 0; i < 6; ++i) {
      SCOPED_TRACE(std::string(c.name) + ", " + kOxide[i]);
      // A component absent from the melt has a mole fraction of exactly zero.
      if (c.abs_tol == 0 || c.x[i] == 0)
        EXPECT_EQ(out.XMELT[i], c.x[i]);
      else
        EXPECT_NEAR(out.XMELT[i], c.x[i], c.abs_tol);
    }
  }
}

TEST(MoleFractions, OnlyRatiosOfWeightPercentagesMatter) {
  const OxideArray compositions[] = {
      {10, 45, 10, 5, 20, 10}, {10, 45, 0, 0, 25, 20}, {12.5, 48, 8.5, 2.5, 18, 10.5}};
  // Scaling by a power of two scales every n(i) and their sum exactly, so the fractions
  // are bit for bit the same; any other factor leaves them equal to rounding.
  const double exact_factors[] = {2.0, 0.5, 1024.0, 0.0009765625};
  const double rounded_factors[] = {3.0, 0.37, 7.1, 1e6};
  for (const OxideArray& w : compositions) {
    const ShrinkOutputs base = evaluate(with_composition(reference_inputs(), w));
    double sum = 0.0;
    for (double x : base.XMELT) sum += x;
    EXPECT_NEAR(sum, 1.0, 4e-16);
    for (double k : exact_factors) {
      OxideArray scaled = w;
      for (double& v : scaled) v *= k;
      const ShrinkOutputs out = evaluate(with_composition(reference_inputs(), scaled));
      for (int i = 0; i < 6; ++i) EXPECT_EQ(out.XMELT[i], base.XMELT[i]) << "factor " << k;
    }
    for (double k : rounded_factors) {
      OxideArray scaled = w;
      for (double& v : scaled) v *= k;
      const ShrinkOutputs out = evaluate(with_composition(reference_inputs(), scaled));
      for (int i = 0; i < 6; ++i)
        expect_relative(out.XMELT[i], base.XMELT[i], 1e-15,
                        std::string("factor ") + std::to_string(k) + ", " + kOxide[i]);
    }
  }
}

// ---------------------------------------------------------------------------------------
// Oxygen partial pressure and its console lines

struct OxygenCase {
  const char* name;
  double PH2, PTOTAL, TEMP;
  double PO2;            // expected, exact
  bool dry;              // hydrogen-free branch: "PO2 = " and "DIW = " lines
  double DIW;            // expected when dry
  const char* po2_line;  // expected lines when dry
  const char* diw_line;
};

TEST(OxygenPressure, HydrogenBufferAndHydrogenFreeGas) {
  const OxygenCase cases[] = {
      // 3.84699e-16 / (1e-4 + 1.74554e-08), correctly rounded: the worked value is the
      // shortest decimal of that double.
      {"PH2 = 1e-4", 1e-4, 1.0, 2000.0, 3.846318609701402e-12, false, 0, nullptr, nullptr},
      // The test is strict: PH2 = 1e-8 keeps the buffer value.
      {"PH2 = 1e-8", 1e-8, 1.0, 2000.0, 1.4011779103564325e-08, false, 0, nullptr, nullptr},
      // Hydrogen-free: PO2 = 0.3 PTOTAL. DIW worked example; its console form rounds
      // 6.519621254719663 to 15 digits; 0.3 is written in the fixed form.
      {"PH2 = 0, 1 bar, 2000 K", 0.0, 1.0, 2000.0, 0.3, true, 6.519621254719663,
       " PO2 =   0.300000000000000bar", " DIW =   6.51962125471966"},
      // The second worked example, also the golden run dry-multipliers (its console lines).
      {"PH2 = 0, 1e-3 bar, 1800 K", 0.0, 1e-3, 1800.0, 0.0003, true, 5.046818446386164,
       " PO2 =   3.000000000000000E-004bar", " DIW =   5.04681844638616"},
      // Just below the threshold the gas already counts as hydrogen-free. DIW at 2000 K
      // and 1 bar as in the third row.
      {"PH2 just below 1e-8", std::nextafter(1e-8, 0.0), 1.0, 2000.0, 0.3, true, 6.519621254719663,
       " PO2 =   0.300000000000000bar", " DIW =   6.51962125471966"},
  };
  for (const OxygenCase& c : cases) {
    SCOPED_TRACE(c.name);
    ShrinkInputs in = reference_inputs();
    in.PH2 = c.PH2;
    in.PTOTAL = c.PTOTAL;
    in.TEMP = c.TEMP;
    StringConsole console;
    const ShrinkOutputs out = evaluate(in, &console);
    EXPECT_EQ(out.PO2, c.PO2);
    // The same value with the console discarded.
    EXPECT_EQ(evaluate(in).PO2, c.PO2);

    const std::vector<std::string> lines = split_lines(console.text);
    ASSERT_EQ(lines.size(), c.dry ? 7u : 5u) << console.text;
    EXPECT_EQ(lines.front(), " Enter SHRINKO2:");
    EXPECT_EQ(lines.back(), " Exit SHRINKO2.");
    const std::size_t first_deltag = c.dry ? 3 : 1;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const bool is_deltag = lines[i].rfind(" DeltaG ", 0) == 0;
      EXPECT_EQ(is_deltag, i >= first_deltag && i < first_deltag + 3) << lines[i];
      if (!c.dry) {
        EXPECT_NE(lines[i].rfind(" PO2 = ", 0), 0u) << lines[i];
        EXPECT_NE(lines[i].rfind(" DIW = ", 0), 0u) << lines[i];
      }
    }
    if (c.dry) {
      EXPECT_EQ(lines[1], c.po2_line);
      EXPECT_EQ(lines[2], c.diw_line);
      expect_relative(model::iron_wustite_offset(c.PO2, c.PTOTAL, c.TEMP), c.DIW, 1e-14, "DIW");
    }
  }
}

// ---------------------------------------------------------------------------------------
// Thermochemistry

TEST(Thermochemistry, GibbsEnergiesOfVaporisation) {
  struct Case {
    double TEMP, DGMGO, DGFEO, DGNA2O;
    bool relative;  // relative 1e-14, else 0.0005 kJ/mol
    const char* source;
  };
  const Case cases[] = {
      {1873.0, 317.583, 302.067, 78.317, false, "worked example, 3 decimals"},
      {2000.0, 294.302, 279.756, 48.885, false, "worked example, 3 decimals"},
      // The "DeltaG" console lines of the golden runs, 15 significant digits.
      {2000.0, 294.301603770031, 279.756324799354, 48.8849444654186, true, "reference-h2"},
      {1800.0, 331.071859598958, 314.993948606440, 95.4064685248836, true, "dry-multipliers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + ", TEMP " + std::to_string(c.TEMP));
    const model::Thermochemistry th = model::thermochemistry(c.TEMP);
    const double got[3] = {th.DGMGO, th.DGFEO, th.DGNA2O};
    const double want[3] = {c.DGMGO, c.DGFEO, c.DGNA2O};
    for (int k = 0; k < 3; ++k) {
      if (c.relative)
        expect_relative(got[k], want[k], 1e-14, kOxide[k == 0 ? 0 : k == 1 ? 2 : 3]);
      else
        EXPECT_NEAR(got[k], want[k], 5e-4) << kOxide[k == 0 ? 0 : k == 1 ? 2 : 3];
    }
  }
}

TEST(Thermochemistry, StandardEntropyAndSpareFieldsAreNotUsed) {
  const model::ShomateRecord* records[] = {&model::O2THERMO,  &model::MGTHERMO,  &model::MGOTHERMO,
                                           &model::FETHERMO,  &model::FEOTHERMO, &model::NATHERMO,
                                           &model::NA2OTHERMO};
  for (double TEMP : {1500.0, 1873.0, 2000.0, 2500.0}) {
    const double t = TEMP / 1000;
    const double ln_t = std::log(t);
    for (const model::ShomateRecord* r : records) {
      model::ShomateRecord changed = *r;
      changed[1] += 1000.0;  // field 2, the standard entropy
      changed[10] = 7.0;     // fields 11 and 12
      changed[11] = -7.0;
      EXPECT_EQ(model::shomate_entropy(changed, t, ln_t), model::shomate_entropy(*r, t, ln_t));
      EXPECT_EQ(model::shomate_enthalpy(changed, t), model::shomate_enthalpy(*r, t));
      // Field 9 (G) is the one that enters the entropy.
      model::ShomateRecord g_changed = *r;
      g_changed[8] += 1.0;
      EXPECT_NE(model::shomate_entropy(g_changed, t, ln_t), model::shomate_entropy(*r, t, ln_t));
    }
  }
  // Field 1 of Mg gas is the single-precision 147.1, field 10 the double 147.1.
  EXPECT_EQ(model::MGTHERMO[0], static_cast<double>(147.1f));
  EXPECT_EQ(model::MGTHERMO[0], 147.10000610351562);
  EXPECT_EQ(model::MGTHERMO[9], 147.1);
}

// ---------------------------------------------------------------------------------------
// FeO activity

TEST(Activity, FeOActivityCoefficientAndCationFractions) {
  struct Case {
    const char* name;
    OxideArray wt;
    double ACTFEO;
    double tol;  // 0: exact; below 1e-9 relative, else absolute
    bool check_cations;
    model::CationFractions c;
  };
  const Case cases[] = {
      // c(Fe) = 1: the exponent is 120972 - 18994 = 101978 exactly (about 460.74).
      {"FeO only", {0, 0, 100, 0, 0, 0}, std::exp(101978 / (8.3141 * 2000)), 0, false, {}},
      // Every composition term vanishes: exp(-18994 / (R T)) (about 0.31909).
      {"SiO2 only", {0, 100, 0, 0, 0, 0}, std::exp(-18994 / (8.3141 * 2000)), 0, false, {}},
      // Worked example, six decimals for the cation fractions and ACTFEO.
      {"reference composition",
       {10, 45, 10, 5, 20, 10},
       1.012916,
       5e-7,
       true,
       {0.134066, 0.404757, 0.075224, 0.087197, 0.192747, 0.106009}},
      // "ACTIVITY COEFF FEO =" of the golden run reference-h2, 15 digits.
      {"reference composition, console digits",
       {10, 45, 10, 5, 20, 10},
       1.01291635305054,
       1e-14,
       false,
       {}},
  };
  // Worked magnitudes of the two single-oxide cases.
  EXPECT_NEAR(cases[0].ACTFEO, 460.74, 0.005);
  EXPECT_NEAR(cases[1].ACTFEO, 0.31909, 5e-6);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ShrinkOutputs out = evaluate(with_composition(reference_inputs(), c.wt));
    if (c.tol == 0)
      EXPECT_EQ(out.ACTFEO, c.ACTFEO);
    else if (c.tol < 1e-9)
      expect_relative(out.ACTFEO, c.ACTFEO, c.tol, "ACTFEO");
    else
      EXPECT_NEAR(out.ACTFEO, c.ACTFEO, c.tol);
    EXPECT_EQ(out.ACTNA2O, 0.001);
    if (c.check_cations) {
      const model::CationFractions f = model::cation_fractions(out.XMELT);
      EXPECT_NEAR(f.Mg, c.c.Mg, 5e-7);
      EXPECT_NEAR(f.Si, c.c.Si, 5e-7);
      EXPECT_NEAR(f.Fe, c.c.Fe, 5e-7);
      EXPECT_NEAR(f.Na, c.c.Na, 5e-7);
      EXPECT_NEAR(f.Ca, c.c.Ca, 5e-7);
      EXPECT_NEAR(f.Al, c.c.Al, 5e-7);
    }
  }
  // ACTNA2O is the constant whatever the gas and the melt.
  EXPECT_EQ(evaluate(dry_inputs()).ACTNA2O, 0.001);
}

// ---------------------------------------------------------------------------------------
// Gas diffusion

TEST(GasDiffusion, ApproachTerm) {
  struct Case {
    double tau, g, abs_tol;  // abs_tol 0: exact
  };
  const Case cases[] = {
      {0.0, 0.0, 0},  // exp(0) * exp(-0) = 1
      // Worked values, 16 or 17 significant digits (relative 1e-13 below).
      {1.0, 0.5732340450403101, -1},
      {10.0, 0.6422187952926777, -1},
      {20.0, 0.026884970336751746, -1},
      // Negative between about 20.2245 and 100; worked values to the digits given.
      {21.0, -0.09999, 5e-6},
      {50.0, -83.06, 5e-3},
      {100.0, -659197.6, 5e-2},
      // Above 100 the term is exactly 1 (e^tau is not evaluated, it would overflow at 710).
      {std::nextafter(100.0, 200.0), 1.0, 0},
      {100.5, 1.0, 0},
      {800.0, 1.0, 0},
      {1.6e10, 1.0, 0},
      {std::numeric_limits<double>::infinity(), 1.0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("tau = " + std::to_string(c.tau));
    const double g = model::approach_term(c.tau);
    if (c.abs_tol == 0)
      EXPECT_EQ(g, c.g);
    else if (c.abs_tol < 0)
      expect_relative(g, c.g, 1e-13, "g");
    else
      EXPECT_NEAR(g, c.g, c.abs_tol);
  }
}

TEST(GasDiffusion, MagnesiumInHydrogenAt2000K) {
  // TEMP 2000 K, PTOTAL 1 bar, MASSGAS 2.016, MASSMG 23.98504, GAMMAMG 1, RADIUS 0.25 cm.
  const ShrinkOutputs out = evaluate(reference_inputs());
  EXPECT_NEAR(out.DMGGAS, 1.0300270726e-3, 5e-14);  // 11 digits given
  EXPECT_NEAR(out.FACTORMG, 0.0108038486, 5e-11);   // 10 decimals given
  // "factor 24Mg =" of the golden run reference-h2, 16 digits.
  expect_relative(out.FACTORMG, 1.080384863736646e-2, 1e-14, "FACTORMG");
  // tau = D 1e5 / r^2 with r = 0.0025 m is far above 100, so g = 1.
  EXPECT_GT(out.DMGGAS * 100000 / (0.0025 * 0.0025), 100.0);
}

TEST(GasDiffusion, HalvingTotalPressureDoublesEveryDiffusivity) {
  // D is inversely proportional to P = PTOTAL 100000: halving PTOTAL halves P exactly, so
  // every diffusivity doubles exactly.
  for (const ShrinkInputs& base : {reference_inputs(), dry_inputs()}) {
    for (double PTOTAL : {1.0, 1e-3, 7.3}) {
      ShrinkInputs in = base;
      in.PTOTAL = PTOTAL;
      ShrinkInputs half = in;
      half.PTOTAL = PTOTAL / 2;
      const ShrinkOutputs a = evaluate(in), b = evaluate(half);
      SCOPED_TRACE("PTOTAL " + std::to_string(PTOTAL));
      EXPECT_EQ(b.DMGGAS, 2 * a.DMGGAS);
      EXPECT_EQ(b.DSIOGAS, 2 * a.DSIOGAS);
      EXPECT_EQ(b.DFEGAS, 2 * a.DFEGAS);
      EXPECT_EQ(b.DNAGAS, 2 * a.DNAGAS);
      EXPECT_EQ(b.DCAGAS, 2 * a.DCAGAS);
      EXPECT_EQ(b.DALGAS, 2 * a.DALGAS);
      EXPECT_EQ(b.DALOGAS, 2 * a.DALOGAS);
      EXPECT_EQ(b.DAL3GAS, 2 * a.DAL3GAS);
    }
  }
}

TEST(GasDiffusion, AluminiumOxideSpeciesUseTheAluminiumVelocityTerm) {
  // The factors of AlO and the third Al species take the reduced mass of Al in their
  // velocity term, their own in D. With tau > 100, f = 1 / (1 + K(mu(Al)) r / D(own)).
  const ShrinkInputs in = reference_inputs();
  const model::GasDiffusion g =
      model::gas_diffusion({in.TEMP, in.PTOTAL, in.RADIUS, in.MASSGAS, in.MASSMG, in.MASSSIO,
                            in.MASSFE, in.MASSNA, in.MASSCA, in.MASSAL, in.MASSALO, in.MASSAL3,
                            in.GAMMAMG, in.GAMMASIO, in.GAMMACA, in.GAMMAAL});
  const double r = in.RADIUS / 100;
  const double muAl = in.MASSGAS * in.MASSAL / (in.MASSGAS + in.MASSAL);
  const double K =
      in.GAMMAAL * 8.3141 * in.TEMP / std::sqrt(muAl * 2 * 3.141592653 * 8.3141 * in.TEMP);
  expect_relative(g.AlO.f, 1 / (1 + K * (r / g.AlO.D)), 1e-15, "AlO");
  expect_relative(g.Al3.f, 1 / (1 + K * (r / g.Al3.D)), 1e-15, "third Al species");
  // Their own diffusivities differ from that of Al.
  EXPECT_LT(g.AlO.D, g.Al.D);
  EXPECT_LT(g.Al3.D, g.AlO.D);
}

// ---------------------------------------------------------------------------------------
// Fluxes, molar volume and shrink rate

TEST(ReferenceCase, EveryOutput) {
  const ShrinkOutputs out = evaluate(reference_inputs());
  struct Row {
    const char* name;
    double actual, expected, rel_tol;
  };
  // Worked example: ten significant digits, compared to relative 1e-9 (half a unit in the
  // tenth digit is at least 5e-10 relative). VOXIDE(i) = VREF(i) + DVDT(i) 127 are exact
  // decimals (12.46 + 0.00191429 127 = 12.70311483), so they are held to 1e-14.
  const Row rows[] = {
      {"JMG", out.JMG, 2.726777683e-08, 1e-9},
      {"Jf(Mg) = JMG / FACTORMG", out.JMG / out.FACTORMG, 2.523894748e-06, 1e-9},
      {"JSI", out.JSI, 2.257520062e-07, 1e-9},
      {"JFE", out.JFE, 1.734776466e-08, 1e-9},
      {"JNA", out.JNA, 1.925659886e-07, 1e-9},
      {"JCA", out.JCA, 4.843104080e-10, 1e-9},
      {"JAL", out.JAL, 6.665792299e-18, 1e-9},
      {"JTOTAL", out.JTOTAL, 4.634178467e-07, 1e-9},
      {"VMELT", out.VMELT, 22.78365279, 1e-9},
      {"DRDT", out.DRDT, 1.055835132e-05, 1e-9},
      {"VOXIDE MgO", out.VOXIDE[0], 12.70311483, 1e-14},
      {"VOXIDE FeO", out.VOXIDE[2], 13.53095817, 1e-14},
      {"VOXIDE Na2O", out.VOXIDE[3], 30.86262839, 1e-14},
      {"VOXIDE CaO", out.VOXIDE[4], 18.2700517, 1e-14},
      {"VOXIDE Al2O3", out.VOXIDE[5], 38.06668517, 1e-14},
      // The console of the golden run reference-h2 (its 24Mg evaluation), 16 digits.
      {"DRDT, console", out.DRDT, 1.055835131568711e-05, 1e-14},
      {"JTOTAL, console", out.JTOTAL, 4.634178467154359e-07, 1e-14},
  };
  for (const Row& r : rows) expect_relative(r.actual, r.expected, r.rel_tol, r.name);
  // 3.84699e-16 / (1e-4 + 1.74554e-08), correctly rounded.
  EXPECT_EQ(out.PO2, 3.846318609701402e-12);
  // SiO2 has no temperature coefficient: 27.12 + 0.0 (2000 - 1873) is 27.12 exactly.
  EXPECT_EQ(out.VOXIDE[1], 27.12);
  EXPECT_EQ(out.ACTNA2O, 0.001);
}

TEST(ReferenceCase, DryGoldenRunConsoleValues) {
  // The console of the golden run dry-multipliers prints these for its 24Mg evaluation.
  const ShrinkOutputs out = evaluate(dry_inputs());
  expect_relative(out.DRDT, 4.115507636248638e-07, 1e-14, "dr/dt");
  expect_relative(out.JTOTAL, 1.858017707492615e-08, 1e-14, "total gas flux");
  expect_relative(out.FACTORMG, 0.996957299333244, 1e-14, "factor 24Mg");
  expect_relative(1 - out.FACTORMG, 3.042700666755938e-03, 1e-12, "Saturation for 24Mg");
  expect_relative(out.ACTFEO, 1.12117943436475, 1e-14, "ACTIVITY COEFF FEO");
  EXPECT_EQ(out.PO2, 0.3 * 1e-3);
}

TEST(ReferenceCase, PartialMolarVolumesAtTheirReferenceTemperature) {
  // At 1873 K, DVDT(i) (TEMP - 1873) is 0 and VOXIDE is VREF exactly.
  ShrinkInputs in = reference_inputs();
  in.TEMP = 1873.0;
  const OxideArray VREF = {12.46, 27.12, 13.19, 29.97, 17.45, 37.37};
  const ShrinkOutputs out = evaluate(in);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(out.VOXIDE[i], VREF[i]) << kOxide[i];
  // SiO2 keeps 27.12 at every temperature.
  for (double TEMP : {1200.0, 1800.0, 2500.0, 3100.5}) {
    in.TEMP = TEMP;
    EXPECT_EQ(evaluate(in).VOXIDE[1], 27.12) << TEMP;
  }
}

TEST(FluxLaws, MultipliersScaleOnlyTheirFluxes) {
  // Each multiplier enters its free flux as one factor of a product, and Jf(Mg) enters the
  // Fe and Na fluxes as a factor. Doubling scales every intermediate product by an exact
  // power of two, so the fluxes double exactly; tripling rounds each product once more, so
  // it triples them only to within a few units in the last place.
  struct Case {
    const char* name;
    double ShrinkInputs::*multiplier;
    double k;
    bool scales_mg_fe_na, scales_si;
    bool exact;
  };
  const Case cases[] = {
      {"MULTMG x 2", &ShrinkInputs::MULTMG, 2.0, true, false, true},
      {"MULTSI x 2", &ShrinkInputs::MULTSI, 2.0, false, true, true},
      {"MULTMG x 3", &ShrinkInputs::MULTMG, 3.0, true, false, false},
      {"MULTSI x 3", &ShrinkInputs::MULTSI, 3.0, false, true, false},
  };
  for (const ShrinkInputs& base_in : {reference_inputs(), dry_inputs()}) {
    const ShrinkOutputs base = evaluate(base_in);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      ShrinkInputs in = base_in;
      in.*c.multiplier *= c.k;
      const ShrinkOutputs out = evaluate(in);
      auto check = [&](double actual, double before, bool scales, const char* what) {
        const double expected = scales ? c.k * before : before;
        if (c.exact || !scales)
          EXPECT_EQ(actual, expected) << what;
        else
          expect_relative(actual, expected, 1e-15, what);
      };
      check(out.JMG, base.JMG, c.scales_mg_fe_na, "JMG");
      check(out.JFE, base.JFE, c.scales_mg_fe_na, "JFE");
      check(out.JNA, base.JNA, c.scales_mg_fe_na, "JNA");
      check(out.JSI, base.JSI, c.scales_si, "JSI");
      check(out.JCA, base.JCA, false, "JCA");
      check(out.JAL, base.JAL, false, "JAL");
    }
  }
}

TEST(FluxLaws, MeltWithoutCaOHasNoCaFlux) {
  for (ShrinkInputs in : {reference_inputs(), dry_inputs()}) {
    in.WTCAO = 0.0;
    const ShrinkOutputs out = evaluate(in);
    EXPECT_EQ(out.JCA, 0.0);
    EXPECT_GT(out.JMG, 0.0);
    EXPECT_GT(out.JAL, 0.0);
  }
}

TEST(FluxLaws, AluminiumFluxDoesNotDependOnComposition) {
  const OxideArray compositions[] = {{10, 45, 0, 0, 25, 20},
                                     {12.5, 48, 8.5, 2.5, 18, 10.5},
                                     {30, 40, 5, 0, 5, 0},
                                     {1, 1, 1, 1, 1, 1}};
  for (const ShrinkInputs& base_in : {reference_inputs(), dry_inputs()}) {
    const double JAL = evaluate(base_in).JAL;
    for (const OxideArray& w : compositions)
      EXPECT_EQ(evaluate(with_composition(base_in, w)).JAL, JAL);
  }
}

// Every output bit for bit. The expected doubles come from a separate evaluation of the
// stated formulas, written apart from this program (a short script in another language
// with IEEE double arithmetic and the same platform exp, log, sqrt and pow), each formula in
// its stated order: sums and products left to right, whole powers by binary powering. They
// agree with the rounded worked values above. The third case, 100 bar and a 30 cm sphere,
// puts every tau between 6 and 12, so the approach term g is evaluated there.
struct ExactCase {
  const char* name;
  std::array<double, 23> values;  // in the order of kExactNames
  OxideArray XMELT, VOXIDE;
};

const char* const kExactNames[23] = {
    "ACTFEO",  "JMG",    "JSI",      "JFE",       "JNA",      "JCA",      "JAL",    "JTOTAL",
    "VMELT",   "DMGGAS", "DSIOGAS",  "DFEGAS",    "DNAGAS",   "DCAGAS",   "DALGAS", "DALOGAS",
    "DAL3GAS", "DRDT",   "FACTORMG", "FACTORSIO", "FACTORFE", "FACTORNA", "PO2"};

std::array<double, 23> exact_values(const ShrinkOutputs& o) {
  return {o.ACTFEO,  o.JMG,    o.JSI,      o.JFE,       o.JNA,      o.JCA,      o.JAL,    o.JTOTAL,
          o.VMELT,   o.DMGGAS, o.DSIOGAS,  o.DFEGAS,    o.DNAGAS,   o.DCAGAS,   o.DALGAS, o.DALOGAS,
          o.DAL3GAS, o.DRDT,   o.FACTORMG, o.FACTORSIO, o.FACTORFE, o.FACTORNA, o.PO2};
}

ShrinkInputs dense_gas_inputs() {
  ShrinkInputs in = reference_inputs();
  in.PTOTAL = 100.0;
  in.RADIUS = 30.0;
  return in;
}

TEST(ReferenceCase, EveryOutputBitForBit) {
  const ExactCase cases[] = {
      {"reference",
       {1.0129163530505356,     2.7267776831811733e-08, 2.2575200618950635e-07,
        1.7347764657183292e-08, 1.92565988625643e-07,   4.843104079586533e-10,
        6.6657922988871454e-18, 4.634178467154359e-07,  22.78365278877686,
        0.0010300270726479749,  0.0006070270647091345,  0.0007029820227016475,
        0.0007738157585477029,  0.000608319630962191,   0.0006153496600222965,
        0.000607335269310347,   0.0006020654521731082,  1.0558351315687109e-05,
        0.010803848637366461,   0.006510444324437164,   0.007562269304394177,
        0.008124831340025285,   3.846318609701402e-12},
       {0.14840201818517837, 0.4480387555823602, 0.08326781799273426, 0.04826072353550966,
        0.2133584337315924, 0.05867225097262488},
       {12.70311483, 27.12, 13.53095817, 30.862628389999998, 18.2700517, 38.06668517}},
      {"dry-multipliers 24Mg",
       {1.1211794343647519,
        4.572626421252727e-12,
        5.150765142853351e-11,
        2.814109697136823e-12,
        1.8521253777911712e-08,
        2.890606448267658e-14,
        6.80606364176419e-18,
        1.8580177074926147e-08,
        22.149991464841815,
        0.8794525323248973,
        0.5182619747724198,
        0.5998475463155775,
        0.6606954773122454,
        0.5193924063930745,
        0.5253947504317932,
        0.5185519436805632,
        0.5140524949288725,
        4.1155076362486374e-07,
        0.9969572993332441,
        0.9966203640614406,
        0.9716629740463066,
        0.9735877588083686,
        0.0003},
       {0.18331249031117838, 0.4722658507344842, 0.06994204836746876, 0.023845480064764092,
        0.18975558238397733, 0.06087854813812734},
       {12.320256830000002, 27.12, 12.99401617, 29.456914389999998, 16.978631699999998,
        36.969543169999994}},
      {"100 bar, 30 cm",
       {1.0129163530505356,     3.824813804498827e-12, 2.707962152143126e-11,
        2.1233165654966766e-12, 2.404520923370444e-11, 5.810623617987179e-14,
        6.661283193285013e-26,  5.713106736131111e-11, 22.78365278877686,
        1.0300270726479749e-05, 6.070270647091345e-06, 7.0298202270164754e-06,
        7.738157585477029e-06,  6.083196309621909e-06, 6.1534966002229645e-06,
        6.073352693103469e-06,  6.020654521731083e-06, 1.3016544022123346e-09,
        1.5154410887544847e-06, 7.809470720455712e-07, 9.256000415084218e-07,
        1.0145263499218558e-06, 3.846318609701402e-12},
       {0.14840201818517837, 0.4480387555823602, 0.08326781799273426, 0.04826072353550966,
        0.2133584337315924, 0.05867225097262488},
       {12.70311483, 27.12, 13.53095817, 30.862628389999998, 18.2700517, 38.06668517}},
  };
  const ShrinkInputs inputs[] = {reference_inputs(), dry_inputs(), dense_gas_inputs()};
  for (int k = 0; k < 3; ++k) {
    const ExactCase& c = cases[k];
    SCOPED_TRACE(c.name);
    const ShrinkOutputs out = evaluate(inputs[k]);
    const std::array<double, 23> got = exact_values(out);
    for (int i = 0; i < 23; ++i) EXPECT_EQ(got[i], c.values[i]) << kExactNames[i];
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(out.XMELT[i], c.XMELT[i]) << "XMELT " << kOxide[i];
      EXPECT_EQ(out.VOXIDE[i], c.VOXIDE[i]) << "VOXIDE " << kOxide[i];
    }
  }
  // The dense case really is diffusion-limited through g: tau of Mg is about 11.4.
  const ShrinkOutputs dense = evaluate(dense_gas_inputs());
  EXPECT_NEAR(dense.DMGGAS * 100000 / (0.3 * 0.3), 11.44, 0.01);
}

// ---------------------------------------------------------------------------------------
// Console lines, purity

// The lines from each "Enter SHRINKO2:" to the next "Exit SHRINKO2." of a console report.
std::vector<std::string> model_blocks(const std::string& report) {
  std::vector<std::string> blocks;
  std::string block;
  bool inside = false;
  for (const std::string& line : split_lines(report)) {
    if (line == " Enter SHRINKO2:") inside = true;
    if (inside) block += line + "\n";
    if (line == " Exit SHRINKO2.") {
      blocks.push_back(block);
      block.clear();
      inside = false;
    }
  }
  return blocks;
}

TEST(ConsoleLines, OneEvaluationPrintsTheLinesOfTheReferenceRuns) {
  struct Case {
    const char* folder;
    ShrinkInputs in;
    std::size_t lines;
  };
  const Case cases[] = {{"reference-h2", reference_inputs(), 5},
                        {"dry-multipliers", dry_inputs(), 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    // All six evaluations of a run share TEMP, PTOTAL and PH2, so each prints the same lines.
    const std::vector<std::string> blocks =
        model_blocks(dk::test::reference(c.folder, "stdout.txt"));
    ASSERT_EQ(blocks.size(), 6u);
    const std::string text = console_text(c.in);
    EXPECT_EQ(split_lines(text).size(), c.lines);
    for (const std::string& block : blocks) EXPECT_EQ(text, block);
  }
}

TEST(ConsoleLines, HydrogenBearingEvaluationExactly) {
  // Independent of the reference files: the five lines, numbers in the console form with
  // 15 significant digits (DeltaG values as printed by the golden run reference-h2).
  EXPECT_EQ(console_text(reference_inputs()),
            " Enter SHRINKO2:\n"
            " DeltaG MgO->Mg+1/2O2 =   294.301603770031 kJ/mole\n"
            " DeltaG FeO->Fe+1/2O2 =   279.756324799354 kJ/mole\n"
            " DeltaG Na2O ->2Na+1/2O2 =   48.8849444654186 kJ/mole\n"
            " Exit SHRINKO2.\n");
}

TEST(Purity, InputsUnchangedAndEqualInputsGiveEqualOutputs) {
  for (const ShrinkInputs& in : {reference_inputs(), dry_inputs()}) {
    const ShrinkInputs before = in;
    // Outputs prefilled with two different byte patterns (zeros, and all-ones NaNs): every
    // output is written, so both end up identical.
    ShrinkOutputs a, b;
    std::memset(&a, 0x00, sizeof a);
    std::memset(&b, 0xff, sizeof b);
    StringConsole ca, cb;
    SHRINKO2(in, a, &ca);
    EXPECT_EQ(std::memcmp(&in, &before, sizeof in), 0);
    // Another evaluation in between leaves nothing behind.
    evaluate(with_composition(dry_inputs(), {1, 2, 3, 4, 5, 6}));
    SHRINKO2(in, b, &cb);
    EXPECT_EQ(std::memcmp(&in, &before, sizeof in), 0);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    EXPECT_EQ(ca.text, cb.text);
    // Printing or discarding the lines changes no output.
    ShrinkOutputs c;
    std::memset(&c, 0xff, sizeof c);
    SHRINKO2(in, c, nullptr);
    EXPECT_EQ(std::memcmp(&a, &c, sizeof a), 0);
  }
}

}  // namespace
}  // namespace dk
