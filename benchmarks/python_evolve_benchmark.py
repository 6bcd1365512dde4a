#!/usr/bin/env python3
"""The Python module's evolve() against the C++ library's trajectory, the same run.

    PYTHONPATH=build/python /usr/bin/python3 benchmarks/python_evolve_benchmark.py build

The example to f_Mg = 0.1 at rtol 1e-6, 1e-8 and 1e-10: dravenkoltar.evolve() (the
position-independent layers in dravenkoltar._core, the options read from Python, the rows
into NumPy arrays) against BM_Trajectory of build/benchmarks/evolve_benchmark (the
ordinary layers; its sink takes each row and keeps nothing), which needs a build with
-DDRAVENKOLTAR_BENCHMARKS=ON. Both sides time single runs, one at a time (the benchmark's
/iterations:1 form), 50 a round, in turns for several rounds, so that both see the same
machine; each figure is the least time of the runs (other work on the machine only ever adds
time), and the median beside it. Both make the same number of
model evaluations, which is checked. First the start alone (to t = 1e-9 s, BM_Start): its
difference is what evolve() adds to every trajectory, whatever its length (the options
read in Python, the arrays made, the Trajectory built). Not run by CTest.
"""

import json
import os
import statistics
import subprocess
import sys
import time
import warnings

import dravenkoltar as dk

# The example's melt is not well mixed (beta Pe of Si 0.57): evolve() says so, which is not
# what is timed here.
warnings.simplefilter("ignore", UserWarning)

ROUNDS = 5


def python_times(state, until, rtol, n):
    times = []
    for _ in range(n):
        t = time.perf_counter()
        dk.evolve(state, until=until, rtol=rtol)
        times.append(time.perf_counter() - t)
    return times


def library_times(program, name, n):
    out = subprocess.run(
        [program, f"--benchmark_filter={name}/iterations:1$", f"--benchmark_repetitions={n}",
         "--benchmark_format=json"], check=True, capture_output=True, text=True).stdout
    runs = [b for b in json.loads(out)["benchmarks"] if b.get("run_type") == "iteration"]
    scale = {"ms": 1e-3, "us": 1e-6, "ns": 1e-9}
    return ([b["real_time"] * scale[b["time_unit"]] for b in runs],
            int(runs[0]["evaluations"]))


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    program = os.path.join(build, "benchmarks", "evolve_benchmark")
    state = dk.Inputs.example()
    print("the example: evolve() against the library's trajectory")
    runs = [("to t = 1e-9 s, rtol 1e-6", "BM_Start", {"t": 1e-9}, 1e-6)]
    runs += [(f"to f_Mg = 0.1, rtol 1e-{d}", f"BM_Trajectory/{d}", {"Mg": 0.1}, 10.0 ** -d)
             for d in (6, 8, 10)]
    for label, name, until, rtol in runs:
        evaluations = dk.evolve(state, until=until, rtol=rtol).stats["model_evaluations"]
        py, lib = [], []
        for _ in range(ROUNDS):
            times, library_evaluations = library_times(program, name, 50)
            lib += times
            py += python_times(state, until, rtol, 50)
        if library_evaluations != evaluations:
            sys.exit(f"{label}: {evaluations} evaluations in Python, "
                     f"{library_evaluations} in the library: not the same trajectory")
        print(f"{label}: {evaluations} evaluations; library {min(lib) * 1e3:.3f} ms "
              f"(median {statistics.median(lib) * 1e3:.3f}), evolve() {min(py) * 1e3:.3f} ms "
              f"(median {statistics.median(py) * 1e3:.3f}); ratio {min(py) / min(lib):.2f} "
              f"(medians {statistics.median(py) / statistics.median(lib):.2f}); "
              f"evolve() adds {(min(py) - min(lib)) * 1e6:.1f} us")

if __name__ == "__main__":
    main()
