#!/usr/bin/env python3
"""The Python module's sweep against its own evaluations and against dravenkoltar-sweep.

    PYTHONPATH=build/python /usr/bin/python3 benchmarks/python_sweep_benchmark.py build

1. 100,000 cases on one thread: dravenkoltar.sweep against the same cases through the
   evaluation API and nothing else (_core._evaluate_only), in the same run; processor
   time (what the work costs) and wall time (which other load on the machine disturbs).
2. 1,000,000 cases on min(8, processors) threads and on one: the parallel efficiency of
   the module and of dravenkoltar-sweep --output /dev/null, and the time of each.
3. Memory: the peak resident set of the module's sweep against its result arrays.

Each time is the best of several runs (one for the slow single-thread runs of 2). Not run by CTest.
"""

import os
import subprocess
import sys
import time

import numpy as np

import dravenkoltar as dk
from dravenkoltar import _core


def best(f, repeat=5, clock=time.perf_counter):
    times = []
    for _ in range(repeat):
        t = clock()
        f()
        times.append(clock() - t)
    return min(times)


def peak_resident():
    # VmHWM starts again at an exec (ru_maxrss does not).
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) * 1024
    raise RuntimeError("no VmHWM in /proc/self/status")


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    sweep_program = os.path.join(build, "dravenkoltar-sweep")
    base = dk.Inputs.example()
    base_file = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples",
                             "evap_input.dat")
    cores = os.cpu_count() or 1
    threads = min(8, cores)
    print(f"processors: {cores}; threads for the parallel runs: {threads}")

    temps, ph2s = np.linspace(1500.0, 2500.0, 1000), np.logspace(-6.0, -2.0, 100)
    for clock, what in [(time.process_time, "processor time"), (time.perf_counter, "wall time")]:
        evaluations = best(lambda: _core._evaluate_only(base, ["TEMP", "PH2"], [temps, ph2s]),
                           9, clock)
        swept = best(lambda: dk.sweep(base, jobs=1, TEMP=temps, PH2=ph2s), 9, clock)
        print(f"100,000 cases, one thread, {what}: sweep {swept:.3f} s, its evaluations "
              f"alone {evaluations:.3f} s, ratio {swept / evaluations:.3f}")

    ph2s = np.logspace(-6.0, -2.0, 1000)
    m1 = best(lambda: dk.sweep(base, jobs=1, TEMP=temps, PH2=ph2s), 1)
    mn = best(lambda: dk.sweep(base, jobs=threads, TEMP=temps, PH2=ph2s))
    args = [sweep_program, "--base", base_file, "--set", "TEMP=lin:1500:2500:1000",
            "--set", "PH2=log:1e-6:1e-2:1000", "--output", "/dev/null"]
    # (Its standard error only says the size of the table it would write.)
    quiet = dict(check=True, stderr=subprocess.DEVNULL)
    p1 = best(lambda: subprocess.run(args + ["--jobs", "1"], **quiet), 1)
    pn = best(lambda: subprocess.run(args + ["--jobs", str(threads)], **quiet))
    print(f"1,000,000 cases: module {m1:.2f} s on 1 thread, {mn:.2f} s on {threads} "
          f"(efficiency {m1 / (threads * mn):.2f}); dravenkoltar-sweep writing CSV {p1:.2f} s "
          f"and {pn:.2f} s (efficiency {p1 / (threads * pn):.2f}); module / program "
          f"{m1 / p1:.2f} on 1 thread, {mn / pn:.2f} on {threads}")

    # In a fresh interpreter, so that the peak resident set is this sweep's.
    subprocess.run([sys.executable, os.path.abspath(__file__), "--memory", str(threads)],
                   check=True)


def memory(threads):
    base = dk.Inputs.example()
    temps, ph2s = np.linspace(1500.0, 2500.0, 1000), np.logspace(-6.0, -2.0, 1000)
    before = peak_resident()
    result = dk.sweep(base, jobs=threads, TEMP=temps, PH2=ph2s)
    after = peak_resident()
    arrays = sum(a.nbytes for a in result.values())
    print(f"memory, 1,000,000 cases: result arrays {arrays / 2**20:.1f} MiB, peak resident set "
          f"grew by {(after - before) / 2**20:.1f} MiB (interpreter and module before: "
          f"{before / 2**20:.1f} MiB)")


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--memory":
        memory(int(sys.argv[2]))
    else:
        main()
