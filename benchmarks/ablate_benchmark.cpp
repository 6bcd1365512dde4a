// The diffusion-ablation model of a pair of files at Pe = 10 to the files' finish time (1 %
// of the radius), and what an explicit scheme on the same grid would cost instead.
//
//   BM_Pair/CELLS     the pair to the finish time with CELLS cells (200, 400): counters
//                     cells, steps, rate evaluations (of the whole pair, difference-quotient
//                     Jacobians included) and rows; target under 50 ms
//   BM_Explicit/CELLS/HALF
//                     forward Euler (here only, never in the program) of the same discrete
//                     sphere at the largest step, the stability limit over a power of 2,
//                     that gets delta_bulk at the stop within 1e-4 relative of the rtol
//                     1e-12 answer; the stop the finish time (HALF 0) or R = R0/2 (HALF 1);
//                     counters: its rate evaluations, and those of the solver at the
//                     default rtol, with the solver's own delta_bulk error
#include <benchmark/benchmark.h>

#include <cmath>
#include <optional>
#include <vector>

#include "ablate/ablate.h"
#include "sphere/tracer_sphere.h"

namespace {

using namespace dk::ablate;

// A pair as dravenkoltar writes one, at R0 v/D = 10: R0 = 0.25 cm, D = 1.2e-5 cm^2/s, the
// finish time 1 % of R0 over v, 500000 steps of DTAU, rows every 500.
AblateFile pair_file(double beta, double diffusivity) {
  const double r0 = 0.25, d_light = 1.2e-5, v = 10 * d_light / r0;
  const double finish = 0.01 * r0 / v;
  AblateFile f;
  f.finish_minutes = finish / 60;
  f.diffusivity = diffusivity;
  f.radius = r0;
  f.ablation_rate = -v;
  f.beta = beta;
  f.time_step = diffusivity * finish / (r0 * r0) / 500000;
  f.report_interval = 500;
  return f;
}
const AblateFile kLight = pair_file(2.0, 1.2e-5), kHeavy = pair_file(2.0 * 0.9995, 1.19e-5);

double delta_bulk(const Row& row) { return row[column_index("DELTA_BULK")]; }

Result run(const Options& o, Row& last) {
  return ablate(kLight, kHeavy, o, [&](const Row& row) { last = row; });
}

void BM_Pair(benchmark::State& state) {
  Options o;
  o.cells = static_cast<int>(state.range(0));
  Result r;
  Row last{};
  for (auto _ : state) r = run(o, last);
  state.counters["cells"] = r.cells;
  state.counters["steps"] = static_cast<double>(r.solver.steps);
  state.counters["rate_evaluations"] = static_cast<double>(r.rate_evaluations);
  state.counters["rows"] = static_cast<double>(r.rows);
}
BENCHMARK(BM_Pair)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond);

// Forward Euler of the discrete sphere from t = 0 to t_end in n equal steps: delta_bulk.
double explicit_delta(const TracerSphere& s, double t_end, long n) {
  std::vector<double> u(static_cast<std::size_t>(s.size()), 1.0), du(u.size());
  const double v = kLight.recession_speed(), dt = t_end / static_cast<double>(n);
  for (long k = 0; k < n; ++k) {
    s.rates(kLight.radius - v * (static_cast<double>(k) * dt), v, u.data(), du.data());
    for (std::size_t i = 0; i < u.size(); ++i) u[i] += dt * du[i];
  }
  return 1000 * (s.mean_value(u.data(), 1) / s.mean_value(u.data(), 0) - 1);
}

void BM_Explicit(benchmark::State& state) {
  const int cells = static_cast<int>(state.range(0));
  Options exact;
  exact.cells = cells;
  exact.rtol = 1e-12;
  if (state.range(1) == 1) exact.stop = {Stop::Kind::Radius, kLight.radius / 2};
  Row last{};
  (void)run(exact, last);
  const double reference = delta_bulk(last);
  const TracerSphere sphere(grid_for_peclet(cells, kLight.start_peclet()),
                            {{kLight.diffusivity, kLight.beta}, {kHeavy.diffusivity, kHeavy.beta}});
  // The stability limit of forward Euler: dt below 2 / |largest eigenvalue|, about
  // h^2 R^2 / (2 D) for the narrowest cell h (in x).
  double h = 1;
  for (int i = 0; i < cells; ++i)
    h = std::min(h, sphere.grid().faces[i + 1] - sphere.grid().faces[i]);
  const double t_end =
      state.range(1) == 1 ? kLight.radius / 2 / kLight.recession_speed() : kLight.finish_seconds();
  const double stable = h * h * kLight.radius * kLight.radius / (2 * kHeavy.diffusivity);
  long n = 1;
  while (t_end / static_cast<double>(n) > stable) n *= 2;
  while (std::abs(explicit_delta(sphere, t_end, n) / reference - 1) > 1e-4) n *= 2;
  for (auto _ : state) benchmark::DoNotOptimize(explicit_delta(sphere, t_end, n));
  Options o = exact;
  o.rtol = Options{}.rtol;
  const Result solver = run(o, last);
  state.counters["explicit_steps"] = static_cast<double>(n);
  state.counters["explicit_rate_evaluations"] = static_cast<double>(n);
  state.counters["solver_rate_evaluations"] = static_cast<double>(solver.rate_evaluations);
  state.counters["solver_delta_error"] = std::abs(delta_bulk(last) / reference - 1);
  state.counters["ratio"] = static_cast<double>(n) / static_cast<double>(solver.rate_evaluations);
}
BENCHMARK(BM_Explicit)->ArgsProduct({{200, 400}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
