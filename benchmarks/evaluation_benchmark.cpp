// One evaluation through the evaluation API (dk::evaluate, the six model calls and the rest
// of a run's computation) at the example's state, in the two builds of the layers:
//
//   BM_Evaluation/static  the ordinary layers, which the programs link
//   BM_Evaluation/pic     the position-independent layers, from a module loaded with dlopen
//                         (pic_evaluation.cpp), as the Python module runs them
//
//   cmake -S . -B build-bench -DDRAVENKOLTAR_BENCHMARKS=ON && cmake --build build-bench -j2
//       --target evaluation_benchmark
//   build-bench/benchmarks/evaluation_benchmark --benchmark_repetitions=10
//       --benchmark_report_aggregates_only=true
//
// Both give the same record bit for bit (checked before timing); their times differ only
// by what the compiler may do with the calls between functions in each build.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "run/evaluation.h"

namespace {

using Evaluate = void (*)(const dk::Inputs&, dk::RunRecord&);

// examples/evap_input.dat.
constexpr const char* kExample =
    "0.25\n10.0\n45.0\n10.0\n5.0\n20.0\n10.0\n2000.0\n1.0\n1.0e-4\n"
    "1.0\n1.0\n1.0\n1.0\n1.0\n0.9798\n0.9889\n0.982\n1.0\n1.0\n1.0\n1.0\n"
    "0.05\n0.05\n0.05\n0.0\n23.98504\n43.97593\n53.939609\n22.98977\n40.078\n26.98154\n"
    "42.98\n69.96\n2.016\n0.0\n1.0\n";

const dk::Inputs& example() {
  static const dk::Inputs in = dk::Inputs::from_bytes(kExample);
  return in;
}

void static_evaluate(const dk::Inputs& inputs, dk::RunRecord& rec) { dk::evaluate(inputs, rec); }

Evaluate pic_evaluate() {
  static const Evaluate f = [] {
    void* module = dlopen(DK_PIC_EVALUATION, RTLD_NOW | RTLD_LOCAL);
    void* symbol = module ? dlsym(module, "dk_pic_evaluate") : nullptr;
    if (symbol == nullptr) {
      std::fprintf(stderr, "%s: %s\n", DK_PIC_EVALUATION, dlerror());
      std::exit(1);
    }
    return reinterpret_cast<Evaluate>(symbol);
  }();
  return f;
}

void BM_Evaluation(benchmark::State& state, Evaluate evaluate) {
  dk::RunRecord rec, reference;
  evaluate(example(), rec);
  static_evaluate(example(), reference);
  if (std::memcmp(&rec, &reference, sizeof rec) != 0) {
    state.SkipWithError("the two builds give different records");
    return;
  }
  for (auto _ : state) {
    evaluate(example(), rec);
    benchmark::DoNotOptimize(rec.JMG);
  }
}
BENCHMARK_CAPTURE(BM_Evaluation, static, static_evaluate);
BENCHMARK_CAPTURE(BM_Evaluation, pic, pic_evaluate());

}  // namespace

BENCHMARK_MAIN();
