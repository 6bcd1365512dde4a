// The cost of a trajectory of the shipped example to f_Mg = 0.1, and what a fixed step
// would cost instead.
//
//   BM_Trajectory/R    the example to f_Mg = 0.1 at rtol 1e-R (6, 8, 10): counters steps
//                      and model evaluations (calls of dk::evaluate), per trajectory; also
//                      one trajectory a repetition (/iterations:1)
//   BM_Start           the example to t = 1e-9 s at rtol 1e-6: what every trajectory costs
//                      besides its steps (the start's checks and rows, the solver's setup)
//   BM_Evaluation      one evaluation through the API at the example's state
//   BM_Overhead/R      the trajectory's time over (its evaluations x one evaluation's time),
//                      both measured in this benchmark; target at most 1.25. The sink takes
//                      each row without formatting it, so what is timed is the integration
//                      (and the two rows' evaluations, which are counted). integrator_us_per_step
//                      is the rest (the trajectory less its evaluations) per solver step
//   BM_FixedStep       forward Euler (here only, never in the program) at the largest step
//                      that gets delta25Mg at f_Mg = 0.5 within 1e-4 and within 1e-6
//                      relative of the rtol 1e-10 answer, beside the solver at the loosest
//                      rtol that reaches the same accuracy
//   BM_Rows/E          a row every E seconds to f_Mg = 0.1: the peak resident memory
//                      stays the same whatever the number of rows
//   BM_AtRows/N        N rows at fractions (--at Mg=lin:0.9:0.5000001:N) to f_Mg = 0.5;
//                      with N^2 the cost of a root function for every row, as before only
//                      the next row's was one: the time per row stays flat from 1e3 to
//                      1e5 rows (it grew tenfold per decade: 3.2 s at 1e4)
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <string>

#include "evolve/evolve.h"
#include "evolve/ode/right_hand_side.h"

namespace {

using namespace dk;
using namespace dk::evolve;

// examples/evap_input.dat.
constexpr const char* kExample =
    "0.25\n10.0\n45.0\n10.0\n5.0\n20.0\n10.0\n2000.0\n1.0\n1.0e-4\n"
    "1.0\n1.0\n1.0\n1.0\n1.0\n0.9798\n0.9889\n0.982\n1.0\n1.0\n1.0\n1.0\n"
    "0.05\n0.05\n0.05\n0.0\n23.98504\n43.97593\n53.939609\n22.98977\n40.078\n26.98154\n"
    "42.98\n69.96\n2.016\n0.0\n1.0\n";

const Inputs& example() {
  static const Inputs in = Inputs::from_bytes(kExample);
  return in;
}

Options to_mg(double f, double rtol) {
  Options o;
  o.stops.push_back({Stop::Kind::Fraction, Element::Mg, f});
  o.rtol = rtol;
  return o;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double evaluation_seconds() {
  RunRecord rec;
  const int n = 2000;
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < n; ++i) {
    evaluate(example(), rec);
    benchmark::DoNotOptimize(rec.JMG);
  }
  return seconds_since(t0) / n;
}

void BM_Trajectory(benchmark::State& state) {
  const Options o = to_mg(0.1, std::pow(10.0, -static_cast<double>(state.range(0))));
  Result r;
  for (auto _ : state) {
    r = dk::evolve::evolve(example(), o, [](const Row& row) { benchmark::DoNotOptimize(row[0]); });
  }
  state.counters["steps"] = static_cast<double>(r.solver.steps);
  state.counters["evaluations"] = static_cast<double>(r.model_evaluations);
  state.counters["jacobians"] = static_cast<double>(r.solver.jacobian_evaluations);
}
BENCHMARK(BM_Trajectory)->Arg(6)->Arg(8)->Arg(10)->Unit(benchmark::kMillisecond);
// One trajectory a repetition, timed alone as a caller's single run is (with
// --benchmark_repetitions=N: N single runs; python_evolve_benchmark.py times evolve() so).
BENCHMARK(BM_Trajectory)->Arg(6)->Arg(8)->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Start(benchmark::State& state) {
  Options o;
  o.stops.push_back({Stop::Kind::Time, Element::Mg, 1e-9});
  o.rtol = 1e-6;
  Result r;
  for (auto _ : state) {
    r = dk::evolve::evolve(example(), o, [](const Row& row) { benchmark::DoNotOptimize(row[0]); });
  }
  state.counters["evaluations"] = static_cast<double>(r.model_evaluations);
}
BENCHMARK(BM_Start)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Start)->Iterations(1)->Unit(benchmark::kMicrosecond);

void BM_Evaluation(benchmark::State& state) {
  RunRecord rec;
  for (auto _ : state) {
    evaluate(example(), rec);
    benchmark::DoNotOptimize(rec.JMG);
  }
}
BENCHMARK(BM_Evaluation);

void BM_Overhead(benchmark::State& state) {
  // Evaluations and trajectories alternate, and the least time of each is kept, so that
  // both see the same machine (other processes only ever add time).
  const Options o = to_mg(0.1, std::pow(10.0, -static_cast<double>(state.range(0))));
  double ratio = 0;
  for (auto _ : state) {
    double per_evaluation = INFINITY, per_trajectory = INFINITY;
    std::int64_t evaluations = 0, steps = 0;
    for (int round = 0; round < 10; ++round) {
      per_evaluation = std::min(per_evaluation, evaluation_seconds());
      const auto t0 = std::chrono::steady_clock::now();
      const int n = 5;
      for (int i = 0; i < n; ++i) {
        const Result r = dk::evolve::evolve(
            example(), o, [](const Row& row) { benchmark::DoNotOptimize(row[0]); });
        evaluations = r.model_evaluations;
        steps = r.solver.steps;
      }
      per_trajectory = std::min(per_trajectory, seconds_since(t0) / n);
    }
    ratio = per_trajectory / (static_cast<double>(evaluations) * per_evaluation);
    state.counters["evaluation_us"] = per_evaluation * 1e6;
    state.counters["trajectory_ms"] = per_trajectory * 1e3;
    state.counters["integrator_us_per_step"] =
        (per_trajectory - static_cast<double>(evaluations) * per_evaluation) /
        static_cast<double>(steps) * 1e6;
  }
  state.counters["ratio"] = ratio;
}
BENCHMARK(BM_Overhead)->Arg(6)->Arg(8)->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond);

// delta25Mg at f_Mg = 0.5 by CVODES at rtol, and its model evaluations.
std::pair<double, std::int64_t> solver_at_half(double rtol) {
  Options o = to_mg(0.5, rtol);
  double d = 0;
  const Result r = dk::evolve::evolve(
      example(), o, [&](const Row& row) { d = row[dk::evolve::column_index("D25MG")]; });
  return {d, r.model_evaluations};
}

// The same by forward Euler with step h; the crossing of f_Mg = 0.5 is placed by linear
// interpolation within the last step (its error is of order h^2, below Euler's own).
std::pair<double, std::int64_t> euler_at_half(double h) {
  RightHandSide f(example(), to_mg(0.5, 1e-8));
  std::array<double, RightHandSide::kSize> y = f.start(), dy{}, prev{};
  double t = 0;
  while (true) {
    if (!f(t, y.data(), dy.data())) return {NAN, f.model_evaluations()};
    prev = y;
    for (int i = 0; i < RightHandSide::kSize; ++i) y[i] += h * dy[i];
    for (int i = 0; i < 6; ++i) y[i] = std::max(y[i], 0.0);
    t += h;
    const double f1 = f.fraction(Element::Mg, y.data());
    if (f1 <= 0.5) {
      const double f0 = f.fraction(Element::Mg, prev.data());
      const double s = (f0 - 0.5) / (f0 - f1);
      const double L = prev[6] + s * (y[6] - prev[6]);
      return {std::expm1(L) * 1000.0, f.model_evaluations()};
    }
  }
}

void BM_FixedStep(benchmark::State& state) {
  for (auto _ : state) {
    const double reference = solver_at_half(1e-10).first;
    for (double accuracy : {1e-4, 1e-6}) {
      const std::string tag = accuracy == 1e-4 ? "1e-4" : "1e-6";
      // Euler's error is proportional to its step: from a step that misses, the largest
      // step within the accuracy by bisection in log h.
      double bad = 1000, good = 0;
      for (double h = 1000; h > 1e-6; h /= 4) {
        const double d = euler_at_half(h).first;
        if (std::fabs(d - reference) <= accuracy * std::fabs(reference)) {
          good = h;
          break;
        }
        bad = h;
      }
      for (int i = 0; i < 12 && good > 0; ++i) {
        const double h = std::sqrt(good * bad);
        const double d = euler_at_half(h).first;
        (std::fabs(d - reference) <= accuracy * std::fabs(reference) ? good : bad) = h;
      }
      const auto [euler_d, euler_evals] = euler_at_half(good);
      benchmark::DoNotOptimize(euler_d);
      // The solver at the loosest rtol (in steps of 10^(1/2)) that reaches it.
      double rtol = 1e-2;
      std::int64_t evals = 0;
      for (; rtol >= 1e-10; rtol /= std::sqrt(10.0)) {
        const auto [d, n] = solver_at_half(rtol);
        if (std::fabs(d - reference) <= accuracy * std::fabs(reference)) {
          evals = n;
          break;
        }
      }
      state.counters["euler_h_" + tag] = good;
      state.counters["euler_evals_" + tag] = static_cast<double>(euler_evals);
      state.counters["cvodes_rtol_" + tag] = rtol;
      state.counters["cvodes_evals_" + tag] = static_cast<double>(evals);
      state.counters["fewer_" + tag] =
          static_cast<double>(euler_evals) / static_cast<double>(evals);
    }
  }
}
BENCHMARK(BM_FixedStep)->Iterations(1)->Unit(benchmark::kSecond);

void BM_Rows(benchmark::State& state) {
  Options o = to_mg(0.1, 1e-8);
  o.every = static_cast<double>(state.range(0));
  std::int64_t rows = 0;
  for (auto _ : state) {
    const Result r =
        dk::evolve::evolve(example(), o, [](const Row& row) { benchmark::DoNotOptimize(row[0]); });
    rows = r.rows;
  }
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["maxrss_kB"] = static_cast<double>(u.ru_maxrss);
}
BENCHMARK(BM_Rows)->Arg(10000)->Arg(100)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_AtRows(benchmark::State& state) {
  Options o = to_mg(0.5, 1e-8);
  add_rows(o, "Mg=lin:0.9:0.5000001:" + std::to_string(state.range(0)));
  std::int64_t rows = 0;
  for (auto _ : state) {
    const Result r =
        dk::evolve::evolve(example(), o, [](const Row& row) { benchmark::DoNotOptimize(row[0]); });
    rows = r.rows;
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["us_per_row"] =
      benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}
BENCHMARK(BM_AtRows)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
