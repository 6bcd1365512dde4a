// Isotope sections: the magnesium, silicon and iron pairs, the oxygen estimate and the
// diffusion-model quantities. (The order in which the run drives them around the second
// reading of the input file is tested with the run, tests/run/isotope_run_test.cpp.)

#include <gtest/gtest.h>

#include <cmath>

#include "core/constants.h"
#include "core/run_record.h"
#include "isotopes/ablation.h"
#include "isotopes/fractionation.h"
#include "isotopes/model_call.h"
#include "isotopes/oxygen.h"

namespace {

using dk::RunRecord;

// Relative difference, for values the reference gives rounded.
double rel(double a, double b) { return std::fabs(a - b) / std::fabs(b); }

// ---------------------------------------------------------------------------------------
// Fractionation factors

TEST(IsotopeFractionation, EquilibriumFactorsAt2000K) {
  // Worked example at 2000 K, values as stated to all 17 digits.
  EXPECT_EQ(dk::equilibrium_alpha_mg(2000.0), 1.0002739475167695);
  EXPECT_EQ(dk::equilibrium_alpha_si(2000.0), 1.0006166900751834);
  EXPECT_EQ(dk::equilibrium_alpha_fe(2000.0), 1.0001336656261077);
}

TEST(IsotopeFractionation, MagnesiumWorkedExample) {
  // Worked example: ALPHAFREEMG = 0.98, a factor of 0.5 from both Mg evaluations, 2000 K.
  const double a_free = 0.98, F = 0.5;
  const double a_eq = dk::equilibrium_alpha_mg(2000.0);
  const double a_cond = a_free * a_eq;  // condensation factor, step 5
  EXPECT_EQ(a_cond, 0.980268468566434);
  const double F_H = dk::heavy_factor(F, a_cond);
  EXPECT_EQ(F_H, 0.504982034442999);
  EXPECT_EQ(a_free * F_H / F, 0.9897647875082781);  // step 7, a_free F_H / F_L
}

TEST(IsotopeFractionation, HeavyFactorEvaluationOrder) {
  // F_H = 1 / ((1/F' - 1) a_cond + 1): a handful of factors against the four steps
  // written out, including factors whose reciprocal is inexact.
  for (const double F : {0.3, 0.7, 0.1234567, 0.999, 1e-3}) {
    for (const double a : {0.98, 1.0002739475167695, 1.02}) {
      double x = 1 / F;
      x = x - 1;
      x = x * a;
      x = x + 1;
      EXPECT_EQ(dk::heavy_factor(F, a), 1 / x) << "F' = " << F << ", a_cond = " << a;
    }
  }
}

TEST(IsotopeFractionation, NoBackReactionLeavesFreeFactor) {
  // F_L = 1: (1/1 - 1) is exactly 0, so F_H = 1 and a_act = a_free * 1 / 1 exactly.
  for (const double a_free : {0.98, 0.97984, 0.98883, 1.0, 1.013}) {
    for (const double T : {1500.0, 2000.0, 2500.0}) {
      const double a_cond = a_free * dk::equilibrium_alpha_mg(T);
      const double F_H = dk::heavy_factor(1.0, a_cond);
      EXPECT_EQ(F_H, 1.0);
      EXPECT_EQ(a_free * F_H / 1.0, a_free);
    }
  }
}

TEST(IsotopeFractionation, SaturatedLimitTendsToInverseEquilibrium) {
  // a_act = a_free / (F_L + (1 - F_L) a_cond) -> 1 / a_eq as F_L -> 0, whatever a_free;
  // the distance from the limit is of order F_L, so it must shrink with F_L.
  using Eq = double (*)(double);
  for (const Eq eq :
       {Eq{dk::equilibrium_alpha_mg}, Eq{dk::equilibrium_alpha_si}, Eq{dk::equilibrium_alpha_fe}}) {
    const double a_eq = eq(1800.0);
    for (const double a_free : {0.9, 0.98, 1.0, 1.05}) {
      const double a_cond = a_free * a_eq;
      double previous = INFINITY;
      for (const double F_L : {1e-2, 1e-4, 1e-6, 1e-9, 1e-12}) {
        const double a_act = a_free * dk::heavy_factor(F_L, a_cond) / F_L;
        const double d = rel(a_act, 1 / a_eq);
        EXPECT_LT(d, previous) << "F_L = " << F_L << ", a_free = " << a_free;
        previous = d;
      }
      EXPECT_LT(previous, 1e-11) << "a_free = " << a_free;
    }
  }
}

TEST(IsotopeFractionation, PreparationCopiesThenOverwritesFields16To22) {
  RunRecord r;
  r.ALPHAMG = 0.97984;
  r.ALPHASI = 0.98883;
  r.ALPHAFE = 0.98198;
  r.MULTCA = 2.0;
  r.MULTAL = 1.5;
  r.MULTALO = 0.5;
  r.MULTAL3 = 3.0;
  r.BETASI = 0.1;
  r.BETAMG = 0.05;
  r.MASSMG = 24.305;
  dk::prepare_isotopes(r);
  EXPECT_EQ(r.ALPHAFREEMG, 0.97984);
  EXPECT_EQ(r.ALPHAFREESI, 0.98883);
  EXPECT_EQ(r.ALPHAFREEFE, 0.98198);
  EXPECT_EQ(r.BETAO, 0.1);
  EXPECT_EQ(r.ALPHAFREEO, 0.98);
  for (const double v : {r.ALPHAMG, r.ALPHASI, r.ALPHAFE, r.MULTCA, r.MULTAL, r.MULTALO, r.MULTAL3})
    EXPECT_EQ(v, 1.0);
  EXPECT_EQ(r.BETASI, 0.1);     // read, not overwritten
  EXPECT_EQ(r.BETAMG, 0.05);    // untouched
  EXPECT_EQ(r.MASSMG, 24.305);  // the mass is set by the evaluations, not here
}

TEST(IsotopeFractionation, BindingsNameTheirQuantities) {
  // The binding table: which factor, diffusivity and stored copies each element uses.
  EXPECT_EQ(dk::kMagnesium.factor, &RunRecord::FACTORMG);
  EXPECT_EQ(dk::kMagnesium.gas_D, &RunRecord::DMGGAS);
  EXPECT_EQ(dk::kMagnesium.F_L, &RunRecord::FACTORMG24);
  EXPECT_EQ(dk::kMagnesium.F_H, &RunRecord::FACTORMG25);
  EXPECT_EQ(dk::kMagnesium.a_act, &RunRecord::ALPHAACTMG);
  EXPECT_EQ(dk::kMagnesium.dratio, nullptr);
  EXPECT_EQ(dk::kSilicon.factor, &RunRecord::FACTORSIO);
  EXPECT_EQ(dk::kSilicon.gas_D, &RunRecord::DSIOGAS);
  EXPECT_EQ(dk::kSilicon.F_L, &RunRecord::FACTORSI28);
  EXPECT_EQ(dk::kSilicon.F_H, &RunRecord::FACTORSI29);
  EXPECT_EQ(dk::kSilicon.dratio, &RunRecord::DRATIOSI);
  EXPECT_EQ(dk::kIron.factor, &RunRecord::FACTORFE);
  EXPECT_EQ(dk::kIron.gas_D, &RunRecord::DFEGAS);
  EXPECT_EQ(dk::kIron.F_L, &RunRecord::FACTORFE54);
  EXPECT_EQ(dk::kIron.F_H, &RunRecord::FACTORFE56);
  EXPECT_EQ(dk::kIron.a_act, &RunRecord::ALPHAACTFE);
  EXPECT_EQ(dk::kIron.dratio, nullptr);
  EXPECT_EQ(dk::kIron.light_total, dk::TotalInto::TOTFLUX);
  EXPECT_EQ(dk::kMagnesium.light_total, dk::TotalInto::JTOTAL);
  EXPECT_EQ(dk::kSilicon.light_total, dk::TotalInto::JTOTAL);
}

// ---------------------------------------------------------------------------------------
// Oxygen estimate

TEST(OxygenEstimate, ActualFactorCases) {
  // DRATIOSI = 1 removes the diffusion term: ALPHAACTO = 1 + (1 - S)(0.98 - 1).
  EXPECT_EQ(dk::actual_alpha_oxygen(0.5, 0.5, 1.0, 0.98), 0.99);  // f = 0.5
  EXPECT_EQ(dk::actual_alpha_oxygen(1.0, 1.0, 1.0, 0.98), 0.98);  // no saturation
  EXPECT_EQ(dk::actual_alpha_oxygen(0.0, 0.0, 1.0, 0.98), 1.0);   // full saturation
}

TEST(OxygenEstimate, ActualFactorTakesOneMinusSFromS) {
  // Factors 0.01 and 0.04: f = 0.025, S = 0.975, and 1 - S is not f in double
  // precision. The written steps give 0.9994999999999999; using f in place of 1 - S
  // would give 0.9995.
  const double f = (0.01 + 0.04) * 0.5;
  const double S = 1 - f;
  const double u = 0.98 - 1, v = 1.0 - 1;
  const double written = v * S + (1 + (1 - S) * u);
  const double with_f = v * S + (1 + f * u);
  ASSERT_NE(written, with_f);  // the case tells the two apart
  EXPECT_EQ(written, 0.9994999999999999);
  EXPECT_EQ(dk::actual_alpha_oxygen(0.01, 0.04, 1.0, 0.98), written);
  // The diffusion term when DRATIOSI is not 1: (1.01 - 1) S + (1 + (1 - S) u).
  const double v2 = 1.01 - 1;
  EXPECT_EQ(dk::actual_alpha_oxygen(0.01, 0.04, 1.01, 0.98), v2 * S + (1 + (1 - S) * u));
}

TEST(OxygenEstimate, RelativeOxygenOfPureMelts) {
  // Oxide order MgO, SiO2, FeO, Na2O, CaO, Al2O3.
  struct Case {
    int oxide;
    double expected;
  };
  for (const Case c : {Case{1, 0.6666666666666666}, Case{0, 0.5}, Case{5, 0.6}, Case{2, 0.5},
                       Case{4, 0.5}, Case{3, 0.3333333333333333}}) {
    RunRecord r;
    r.XMELT[c.oxide] = 1.0;
    dk::estimate_oxygen(r, nullptr);
    EXPECT_EQ(r.XOREL, c.expected) << "oxide index " << c.oxide;
  }
}

TEST(OxygenEstimate, FluxesWithoutMinorSpecies) {
  RunRecord r;
  r.JSI28 = 3.0e-9;
  r.JMG24 = 7.0e-9;
  dk::estimate_oxygen(r, nullptr);
  EXPECT_EQ(r.JO, 2 * 3.0e-9 + 7.0e-9);  // the zero terms add nothing
  EXPECT_EQ(r.JGASO2, 1.5 * 3.0e-9 + 1.5 * 7.0e-9);
  EXPECT_LT(rel(r.JGASO2, 1.5 * (3.0e-9 + 7.0e-9)), 1e-15);  // = 1.5 (JSI28 + JMG24)
}

TEST(OxygenEstimate, SumsRunLeftToRight) {
  // 2 JSI28 = 2 comes first; every later term of JO is 5e-17, below half an ulp of 2
  // (2.2e-16), and is lost, so JO is exactly 2. Adding the small terms first would not
  // lose them.
  RunRecord r;
  r.JSI28 = 1.0;
  r.JMG24 = r.JCA24 = r.JAL24 = r.JFE56 = 5e-17;
  r.JNA = 1e-16;
  r.JAL = 5e-17;
  dk::estimate_oxygen(r, nullptr);
  EXPECT_EQ(r.JO, 2.0);
  // JGASO2 starts at 1.5 (half an ulp 1.1e-16): 7.5e-17, 7.5e-17, 8.75e-17 and 7.5e-17
  // are lost one by one; the last term 1.25e-16 rounds up by one ulp. The small terms
  // summed first (4.35e-16) would give two ulps.
  EXPECT_EQ(r.JGASO2, 1.5 + 0x1p-52);
}

TEST(OxygenEstimate, AluminiumTermsComeFromDifferentEvaluations) {
  // JO counts JAL24 (evaluation 24Mg), JGASO2 the last evaluation's JAL.
  RunRecord r;
  r.JAL24 = 1.0;
  r.JAL = 4.0;
  dk::estimate_oxygen(r, nullptr);
  EXPECT_EQ(r.JO, 1.0);
  EXPECT_EQ(r.JGASO2, 7.0);  // 1.75 * 4
}

// ---------------------------------------------------------------------------------------
// Diffusion-model quantities

RunRecord ablation_base() {
  RunRecord r;
  r.TEMP = 2000.0;
  r.NUSSELTMULT = 1.0;
  r.RADIUS = 0.1;
  r.DRDT = 2.5e-6;
  r.VMELT = 20.0;
  r.XMELT = {0.3, 0.4, 0.1, 0.05, 0.1, 0.05};
  r.JMG24 = 1e-8;
  r.JSI28 = 2e-8;
  r.JFE54 = 3e-9;
  r.JFE56 = 5e-9;
  r.JNA = 4e-9;
  r.JCA24 = 1e-10;
  r.JAL24 = 2e-10;
  r.JO = 5e-8;
  r.XOREL = 0.55;
  r.ALPHAACTMG = 0.99;
  r.ALPHAACTSI = 0.995;
  r.ALPHAACTFE = 0.993;
  r.ALPHAACTO = 0.98;
  r.BETAMG = 0.05;
  r.BETASI = 0.1;
  r.BETAFE = 0.15;
  r.BETAO = 0.2;
  return r;
}

TEST(AblationQuantities, MeltDiffusivitiesAt2000K) {
  // Stated values at 2000 K with NUSSELTMULT = 1.
  EXPECT_EQ(std::exp(-300000.0 / (dk::R * 2000.0)), 1.4608824027369432e-08);
  RunRecord r = ablation_base();
  dk::ablation_quantities(r);
  EXPECT_EQ(r.DMELTMG, 1.206688864660715e-05);
  EXPECT_EQ(r.DMELTSI, 5.03273987742877e-06);
  // The Nusselt multiplier scales the pre-exponential factor before E.
  r.NUSSELTMULT = 2.5;
  dk::ablation_quantities(r);
  const double E = std::exp(-300000.0 / (dk::R * 2000.0));
  EXPECT_EQ(r.DMELTMG, (2.5 * 826.0) * E);
  EXPECT_EQ(r.DMELTSI, (2.5 * 344.5) * E);
}

TEST(AblationQuantities, GroupsShareDiffusivitiesAndPecletNumbers) {
  RunRecord r = ablation_base();
  dk::ablation_quantities(r);
  // Fe and Ca take the Mg group's value, Na, Al and O the Si group's, exactly.
  EXPECT_EQ(r.DMELTFE, r.DMELTMG);
  EXPECT_EQ(r.DMELTCA, r.DMELTMG);
  EXPECT_EQ(r.DMELTNA, r.DMELTSI);
  EXPECT_EQ(r.DMELTAL, r.DMELTSI);
  EXPECT_EQ(r.DMELTO, r.DMELTSI);
  EXPECT_EQ(r.PECLETFE, r.PECLETMG);
  EXPECT_EQ(r.PECLETCA, r.PECLETMG);
  EXPECT_EQ(r.PECLETNA, r.PECLETSI);
  EXPECT_EQ(r.PECLETAL, r.PECLETSI);
  EXPECT_EQ(r.PECLETO, r.PECLETSI);
  // Peclet number: (DRDT RADIUS) / D, the product first.
  EXPECT_EQ(r.PECLETMG, (2.5e-6 * 0.1) / r.DMELTMG);
  EXPECT_EQ(r.PECLETSI29, (2.5e-6 * 0.1) / r.DMELTSI29);
  // Heavy isotopes: plain mass ratio to the power beta; 18O follows BETAO.
  EXPECT_EQ(r.DMELTMG25, std::pow(0.9599437121185439, 0.05) * r.DMELTMG);
  EXPECT_EQ(r.DMELTSI29, std::pow(0.9655041784729312, 0.1) * r.DMELTSI);
  EXPECT_EQ(r.DMELTFE56, std::pow(0.9643277094426583, 0.15) * r.DMELTMG);
  EXPECT_EQ(r.DMELTO18, std::pow(0.8886470257500906, 0.2) * r.DMELTSI);
}

TEST(AblationQuantities, MassRatiosAreTheStatedQuotients) {
  EXPECT_EQ(dk::kMassRatioMg, 23.985 / 24.98584);
  EXPECT_EQ(dk::kMassRatioSi, 27.976927 / 28.976495);
  EXPECT_EQ(dk::kMassRatioFe, 53.939609 / 55.9349363);
  EXPECT_EQ(dk::kMassRatioO, 15.9949 / 17.99916);
}

TEST(AblationQuantities, ZeroExponentsGiveLightValues) {
  RunRecord r = ablation_base();
  r.BETAMG = r.BETASI = r.BETAFE = r.BETAO = 0.0;
  dk::ablation_quantities(r);
  EXPECT_EQ(r.DMELTMG25, r.DMELTMG);
  EXPECT_EQ(r.DMELTSI29, r.DMELTSI);
  EXPECT_EQ(r.DMELTFE56, r.DMELTFE);
  EXPECT_EQ(r.DMELTO18, r.DMELTO);
  EXPECT_EQ(r.PECLETMG25, r.PECLETMG);
  EXPECT_EQ(r.PECLETSI29, r.PECLETSI);
  EXPECT_EQ(r.PECLETFE56, r.PECLETFE);
  EXPECT_EQ(r.PECLETO18, r.PECLETO);
}

TEST(AblationQuantities, SupplyFluxesAndFractionations) {
  RunRecord r = ablation_base();
  dk::ablation_quantities(r);
  EXPECT_EQ(r.JMGABLATE, (2.5e-6 * 0.3) / 20.0);
  EXPECT_EQ(r.JNAABLATE, ((2.5e-6 * 2) * 0.05) / 20.0);  // two Na per Na2O
  EXPECT_EQ(r.JALABLATE, ((2.5e-6 * 2) * 0.05) / 20.0);  // two Al per Al2O3
  EXPECT_EQ(r.JOABLATE, (0.55 * 2.5e-6) / 20.0);         // XOREL, not an atom count
  // Fe uses the 54Fe flux, not JFE56.
  EXPECT_EQ(r.FRACFE, 3e-9 / r.JFEABLATE);
  EXPECT_EQ(r.JFEJMG, 3e-9 / 1e-8);
  EXPECT_EQ(r.FRACMG25, r.FRACMG * 0.99);
  EXPECT_EQ(r.FRACO18, r.FRACO * 0.98);

  // A pure MgO melt: the O supply flux is half the Mg supply flux.
  RunRecord m = ablation_base();
  m.XMELT = {1, 0, 0, 0, 0, 0};
  m.XOREL = 0.5;
  dk::ablation_quantities(m);
  EXPECT_EQ(m.JOABLATE, 0.5 * m.JMGABLATE);
}

TEST(AblationQuantities, ZeroShrinkRate) {
  RunRecord r = ablation_base();
  r.DRDT = 0.0;
  dk::ablation_quantities(r);
  for (const double j :
       {r.JMGABLATE, r.JSIABLATE, r.JFEABLATE, r.JNAABLATE, r.JCAABLATE, r.JALABLATE, r.JOABLATE})
    EXPECT_EQ(j, 0.0);
  for (const double f : {r.FRACMG, r.FRACSI, r.FRACFE, r.FRACNA, r.FRACCA, r.FRACAL, r.FRACO})
    EXPECT_TRUE(std::isinf(f));
  for (const double p : {r.PECLETMG, r.PECLETSI, r.PECLETO18}) EXPECT_EQ(p, 0.0);
}

}  // namespace
