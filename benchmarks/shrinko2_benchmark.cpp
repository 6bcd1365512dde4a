// One SHRINKO2 evaluation of the reference case with a discarding console, against a
// baseline that makes the same mathematics-library calls and nothing else.
//
//   cmake -S . -B build-bench -DDRAVENKOLTAR_BENCHMARKS=ON && cmake --build build-bench -j8
//   build-bench/benchmarks/shrinko2_benchmark --benchmark_repetitions=10
//       --benchmark_report_aggregates_only=true
//
// Target: BM_Shrinko2 at most 1.5 times BM_MathCallBaseline (the model is its math calls).
//
// Calls of one evaluation of the reference case (PH2 = 1e-4, so no DIW logarithm; every
// tau is about 1e10, above 100, so the approach term calls nothing):
//   thermochemistry  log(t); exp for K(Fe)/K(Mg) and K(Na)/K(Mg)        1 log, 2 exp
//   activity         exp for ACTFEO                                      1 exp
//   gas diffusion    sqrt in D for 8 species; sqrt in K for Mg, SiO,
//                    Fe, Na, Ca and the shared Al term                   14 sqrt
//   fluxes           exp A1773, A2000, SiO Arrhenius, SiO composition;
//                    sqrt P12, P8, Fe and Na mass ratios, Ca; two sqrt
//                    for each of the three Al species; pow(PO2, 0.25)    4 exp, 11 sqrt, 1 pow
//   total            7 exp, 1 log, 25 sqrt, 1 pow: 34 calls.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>

#include "model/shrinko2.h"

namespace {

dk::ShrinkInputs reference_inputs() {
  dk::ShrinkInputs in{};
  in.RADIUS = 0.25;
  in.WTMGO = 10.0;
  in.WTSIO2 = 45.0;
  in.WTFEO = 10.0;
  in.WTNA2O = 5.0;
  in.WTCAO = 20.0;
  in.WTAL2O3 = 10.0;
  in.TEMP = 2000.0;
  in.PTOTAL = 1.0;
  in.PH2 = 1e-4;
  in.MASSGAS = 2.016;
  in.GAMMAMG = in.GAMMASIO = in.GAMMACA = in.GAMMAAL = 1.0;
  in.ACTMGO = 1.0;
  in.MULTMG = in.MULTSI = in.MULTCA = in.MULTAL = in.MULTALO = in.MULTAL3 = 1.0;
  in.MASSMG = 23.98504;
  in.MASSSIO = 43.97593;
  in.MASSFE = 53.939609;
  in.MASSNA = 22.98977;
  in.MASSCA = 40.078;
  in.MASSAL = 26.98154;
  in.MASSALO = 42.98;
  in.MASSAL3 = 69.96;
  return in;
}

void BM_Shrinko2(benchmark::State& state) {
  dk::ShrinkInputs in = reference_inputs();
  dk::ShrinkOutputs out{};
  for (auto _ : state) {
    benchmark::DoNotOptimize(in);
    dk::SHRINKO2(in, out, nullptr);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Shrinko2);

// The arguments of the 34 calls, with the magnitudes they have in the reference case.
struct MathArgs {
  std::array<double, 7> exp;
  double log;
  std::array<double, 25> sqrt;
  double pow_base;
};

constexpr MathArgs kReferenceArgs = {
    // K(Fe)/K(Mg), K(Na)/K(Mg), ACTFEO, A1773, A2000, SiO Arrhenius, SiO composition
    {0.8747, 16.23, 0.0128, 5.005, 0.0, 5.605, 2.14},
    // ln(TEMP / 1000)
    2.0,
    // (KB T)^3 / (mu NUCLEONMASS PI) for the 8 species; m 2 PI R T for 6 velocity terms;
    // P12, P8, Fe and Na mass ratios, Ca; Al numerator and denominator terms (x3)
    {2.15e-33, 2.12e-33, 2.10e-33, 2.16e-33, 2.11e-33, 2.14e-33, 2.11e-33, 2.08e-33, 1.94e5,
     1.98e5,   1.99e5,   1.94e5,   1.97e5,   1.95e5,   0.52,     2600.0,   0.4447,   1.043,
     4187.0,   2819.0,   9.81e4,   4490.0,   6.16e4,   7309.0,   3.78e4},
    // PO2
    3.846e-12,
};

// Sets of arguments that differ in their last digits, cycled through so that no call can
// be folded or hoisted out of the loop.
constexpr int kSets = 64;
std::array<MathArgs, kSets> make_argument_sets() {
  std::array<MathArgs, kSets> sets{};
  for (int k = 0; k < kSets; ++k) {
    const double scale = 1.0 + 1e-6 * k;
    MathArgs& a = sets[k];
    for (int i = 0; i < 7; ++i) a.exp[i] = kReferenceArgs.exp[i] * scale + 1e-9 * k;
    a.log = kReferenceArgs.log * scale;
    for (int i = 0; i < 25; ++i) a.sqrt[i] = kReferenceArgs.sqrt[i] * scale;
    a.pow_base = kReferenceArgs.pow_base * scale;
  }
  return sets;
}

void BM_MathCallBaseline(benchmark::State& state) {
  const std::array<MathArgs, kSets> sets = make_argument_sets();
  int k = 0;
  for (auto _ : state) {
    const MathArgs& a = sets[k];
    k = (k + 1) & (kSets - 1);
    double sum = std::log(a.log);
    for (double x : a.exp) sum += std::exp(x);
    for (double x : a.sqrt) sum += std::sqrt(x);
    sum += std::pow(a.pow_base, 0.25);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_MathCallBaseline);

// The same calls plus the IEEE divisions that one evaluation executes: the written
// formulas take 145 quotients (107 divsd, and 19 divpd of two lanes in the mole fractions,
// the Shomate records and the cation fractions, counted in the disassembly of a -O3
// build on x86-64). None of them can become a multiplication without changing the last bits, and
// a division costs several times a multiplication, so this is the floor of the formulas
// as written; it is reported beside the target's baseline.
constexpr int kDivisions = 145;
struct DivisionArgs {
  std::array<double, kDivisions> num, den;
};
std::array<DivisionArgs, kSets> make_division_sets() {
  std::array<DivisionArgs, kSets> sets{};
  for (int k = 0; k < kSets; ++k)
    for (int i = 0; i < kDivisions; ++i) {
      sets[k].num[i] = (1.0 + i) * (1.0 + 1e-6 * k);
      sets[k].den[i] = 3.0 + 0.01 * i + 1e-9 * k;
    }
  return sets;
}

__attribute__((optimize("no-tree-vectorize"))) void BM_MathCallAndDivisionBaseline(
    benchmark::State& state) {
  const std::array<MathArgs, kSets> sets = make_argument_sets();
  const std::array<DivisionArgs, kSets> divisions = make_division_sets();
  int k = 0;
  for (auto _ : state) {
    const MathArgs& a = sets[k];
    const DivisionArgs& d = divisions[k];
    k = (k + 1) & (kSets - 1);
    double sum = std::log(a.log);
    for (double x : a.exp) sum += std::exp(x);
    for (double x : a.sqrt) sum += std::sqrt(x);
    sum += std::pow(a.pow_base, 0.25);
    for (int i = 0; i < kDivisions; ++i) sum += d.num[i] / d.den[i];
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_MathCallAndDivisionBaseline);

}  // namespace

BENCHMARK_MAIN();
