// Many trajectories at once (evolve/many_runs.h, as the Python module's evolve_many runs
// them) against single runs and against the sweep's parallel efficiency.
//
//   BM_Figures/T/J the example to f_Mg = 0.1 over a grid of T temperatures from 1800 to
//                  2200 K times 25 hydrogen pressures from 1e-6 to 1e-2 bar (T = 40: the
//                  1,000 trajectories of the target) on J threads (0: min(8, cores), the
//                  target's), measured alternately so that every configuration sees the
//                  same machine, the least time of five rounds kept:
//                    single_ms        a trajectory by evolve() alone, its rows gathered
//                                     into columns, one after the other on one thread
//                    many_1_ms        a trajectory of run_many on one thread into
//                                     CollectedRuns (the module's receiver)
//                    per_run_ratio    many_1_ms / single_ms (target: at most 1.05)
//                    many_efficiency  run_many's parallel efficiency on J threads,
//                                     t(1) / (J t(J))
//                    sweep_efficiency the same of a sweep of 20,020 cases (TEMP 1500 ..
//                                     2500 K by 1 K times 20 pressures) into a sink that
//                                     discards (target: many_efficiency within 10 % of it)
//                    jobs             J
//
// --benchmark_filter=BM_Figures/4/2 measures 100 trajectories on two threads (a machine
// shared with other work); BM_Figures/40/0 is the target's measure.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "core/axis.h"
#include "core/grid_cases.h"
#include "evolve/many_runs.h"
#include "evolve/table/collected_runs.h"
#include "sweep/cases.h"
#include "sweep/pool.h"

namespace {

using namespace dk;
using namespace dk::evolve;

// examples/evap_input.dat.
constexpr const char* kBase =
    "0.25\n10.0\n45.0\n10.0\n5.0\n20.0\n10.0\n2000.0\n1.0\n1.0e-4\n"
    "1.0\n1.0\n1.0\n1.0\n1.0\n0.9798\n0.9889\n0.982\n1.0\n1.0\n1.0\n1.0\n"
    "0.05\n0.05\n0.05\n0.0\n23.98504\n43.97593\n53.939609\n22.98977\n40.078\n26.98154\n"
    "42.98\n69.96\n2.016\n0.0\n1.0\n";

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

unsigned parallel_jobs() { return std::clamp(std::thread::hardware_concurrency(), 1u, 8u); }

// The grid of trajectories, TEMP varying slowest.
struct Grid {
  Inputs base = Inputs::from_bytes(kBase);
  GridCases cases;
  RunSet set;
  explicit Grid(std::uint64_t temperatures)
      : cases({Axis::parse("TEMP=lin:1800:2200:" + std::to_string(temperatures)),
               Axis::parse("PH2=log:1e-6:1e-2:25")}),
        set{&base, cases.fields(),
            [this](std::uint64_t i, double* values) { cases.open(i)->next(values); }, 0,
            cases.size()} {}
};

Options to_mg_tenth() {
  Options o;
  o.stops.push_back(parse_stop("Mg=0.1"));
  return o;
}

// The grid's trajectories one after the other, each by evolve() with its rows gathered as
// the module's single evolve gathers them.
double single_runs(const Grid& g, const Options& o) {
  const auto t0 = std::chrono::steady_clock::now();
  std::vector<double> values(g.set.fields.size());
  for (std::uint64_t i = 0; i < g.set.count; ++i) {
    g.set.values(i, values.data());
    std::array<std::vector<double>, kColumnCount> columns;
    (void)dk::evolve::evolve(run_start(g.set, values.data()), o, [&](const Row& row) {
      for (int c = 0; c < kColumnCount; ++c) columns[c].push_back(row[c]);
    });
    benchmark::DoNotOptimize(columns[0].data());
  }
  return seconds_since(t0);
}

double many_runs(const Grid& g, const Options& o, unsigned jobs) {
  const auto t0 = std::chrono::steady_clock::now();
  CollectedRuns collected(g.set);
  run_many(g.set, o, collected, jobs);
  benchmark::DoNotOptimize(collected.columns[0].data());
  return seconds_since(t0);
}

class Discard final : public table::TableSink {
 public:
  void write(std::string_view bytes) override { benchmark::DoNotOptimize(bytes.data()); }
};

double sweep_cases(unsigned jobs) {
  const sweep::GridCases cases(
      {Axis::parse("TEMP=lin:1500:2500:1001"), Axis::parse("PH2=log:1e-6:1e-2:20")});
  const sweep::CaseEvaluator evaluator(kBase, cases.fields());
  sweep::SweepSettings settings;
  settings.jobs = jobs;
  settings.block = {0, cases.size()};
  Discard sink;
  const auto t0 = std::chrono::steady_clock::now();
  sweep::run_sweep(cases, evaluator, settings, sink);
  return seconds_since(t0);
}

void BM_Figures(benchmark::State& state) {
  const Grid g(static_cast<std::uint64_t>(state.range(0)));
  const Options o = to_mg_tenth();
  const unsigned jobs =
      state.range(1) != 0 ? static_cast<unsigned>(state.range(1)) : parallel_jobs();
  double single = INFINITY, many1 = INFINITY, manyj = INFINITY, sweep1 = INFINITY,
         sweepj = INFINITY;
  for (auto _ : state) {
    for (int round = 0; round < 5; ++round) {
      single = std::min(single, single_runs(g, o));
      many1 = std::min(many1, many_runs(g, o, 1));
      manyj = std::min(manyj, many_runs(g, o, jobs));
      sweep1 = std::min(sweep1, sweep_cases(1));
      sweepj = std::min(sweepj, sweep_cases(jobs));
    }
  }
  const double runs = static_cast<double>(g.set.count);
  state.counters["trajectories"] = runs;
  state.counters["jobs"] = jobs;
  state.counters["single_ms"] = single / runs * 1e3;
  state.counters["many_1_ms"] = many1 / runs * 1e3;
  state.counters["many_j_ms"] = manyj / runs * 1e3;
  state.counters["per_run_ratio"] = many1 / single;
  state.counters["many_efficiency"] = many1 / (jobs * manyj);
  state.counters["sweep_efficiency"] = sweep1 / (jobs * sweepj);
}
BENCHMARK(BM_Figures)
    ->Args({40, 0})
    ->Args({40, 2})
    ->Args({4, 2})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
