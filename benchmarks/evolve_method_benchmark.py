"""The integration methods at equal accuracy: for each scenario, BDF, Adams and auto
(dravenkoltar-evolve --method) each at the relative tolerance where the largest error of its
timed rows in δ25Mg and f_Mg, against BDF at rtol 1e-12, equals that of BDF at the
scenario's own rtol (1e-8, or 1e-6 where the scenario says so); their model evaluations and
times there.

The error of a run is the larger of its two errors, each relative to BDF's at the
scenario's rtol: max over the rows of |Δ D25MG| / e_D25MG and of |Δ F_MG| / e_F_MG, so that
1 is BDF's accuracy. A method's rtol is found on a grid of four points a decade from 1e-3
to 1e-11 (the loosest whose error and every tighter one's is at most 1), then by halving
the log-interval to the next looser grid point six times. The rows are every 1/40 of the
reference run's end, up to it: the same times for every run.

Run: PYTHONPATH=build/python /usr/bin/python3 benchmarks/evolve_method_benchmark.py
(--quick: one timing a run instead of the least of five; --scenario NAME: only that one).
"""

import argparse
import math
import os
import sys
import tempfile
import time

import numpy as np

import dravenkoltar as dk

HERE = os.path.dirname(os.path.abspath(__file__))
CAI = os.path.join(HERE, "..", "examples", "validation", "cai-1873K.dat")
METHODS = ("bdf", "adams", "auto")
REFERENCE_RTOL = 1e-12
GRID = [10.0 ** (-3 - k / 4) for k in range(33)]  # 1e-3 ... 1e-11


def hydrogen_path():
    """PH2 from 1e-4 bar to none (below the 1e-8 bar threshold) and back, at the example's
    temperature and total pressure."""
    return {"TIME": np.array([0.0, 3000.0, 6000.0, 9000.0]),
            "PH2": np.array([1e-4, 0.0, 0.0, 1e-4])}


def scenarios():
    """(name, inputs, evolve options, the rtol whose BDF accuracy is matched)."""
    example = dk.Inputs.example()
    cai = dk.Inputs.read(CAI)
    cooler = example.replace(TEMP=1900.0)
    return [
        ("isothermal, to f_Mg = 0.5", example, {"until": {"Mg": 0.5}}, 1e-8),
        ("isothermal, to f_Mg = 0.1", example, {"until": {"Mg": 0.1}}, 1e-8),
        ("1900 K, to f_Mg = 0.1", cooler, {"until": {"Mg": 0.1}}, 1e-8),
        ("cooling 100 K/h, to 1700 K", example, {"cooling": 100.0, "until": {"T": 1700.0}}, 1e-8),
        ("PH2 path across the threshold", example,
         {"path": hydrogen_path(), "until": {"Mg": 0.05}}, 1e-8),
        ("Na2O runs out, to f_Mg = 0.02", example, {"until": {"Mg": 0.02}}, 1e-8),
        ("to MgO exhaustion (t = 1e9)", example, {"until": {"t": 1e9}}, 1e-8),
        ("to MgO exhaustion, rtol 1e-6", example, {"until": {"t": 1e9}}, 1e-6),
        ("CAI-like, to f_Mg = 0.5", cai, {"until": {"Mg": 0.5}}, 1e-8),
        ("CAI-like, to f_Mg = 0.1", cai, {"until": {"Mg": 0.1}}, 1e-8),
    ]


def run(inputs, options, method, rtol, every):
    t = dk.evolve(inputs, method=method, rtol=rtol, every=every, **options)
    return t


def timed_rows(t, end):
    """The rows at the --every times strictly before the reference's end."""
    time_ = np.asarray(t["TIME"])
    keep = (time_ > 0) & (time_ < end * (1 - 1e-9))
    # The end row of a run is at its own stop, not at a timed row's time.
    keep[-1] = False
    return time_[keep], np.asarray(t["D25MG"])[keep], np.asarray(t["F_MG"])[keep]


def errors(t, reference, end):
    times, d25, fmg = timed_rows(t, end)
    rtimes, rd25, rfmg = reference
    n = min(len(times), len(rtimes))
    if n == 0 or not np.array_equal(times[:n], rtimes[:n]):
        return math.inf, math.inf
    missing = len(rtimes) - n
    if missing:
        return math.inf, math.inf
    return float(np.max(np.abs(d25 - rd25))), float(np.max(np.abs(fmg - rfmg)))


def least_time(inputs, options, method, rtol, every, repeats):
    best = math.inf
    for _ in range(repeats):
        start = time.perf_counter()
        run(inputs, options, method, rtol, every)
        best = min(best, time.perf_counter() - start)
    return best


def equal_accuracy_rtol(measure):
    """The loosest rtol whose error, and that of every tighter grid point, is at most 1."""
    ok = [measure(r) <= 1.0 for r in GRID]
    k = len(GRID) - 1
    if not ok[k]:
        return None
    while k > 0 and ok[k - 1]:
        k -= 1
    if k == 0:
        return GRID[0]
    good, bad = math.log10(GRID[k]), math.log10(GRID[k - 1])
    for _ in range(6):
        middle = 0.5 * (good + bad)
        if measure(10.0 ** middle) <= 1.0:
            good = middle
        else:
            bad = middle
    return 10.0 ** good


def scenario_table(name, inputs, options, matched_rtol, repeats):
    first = run(inputs, options, "bdf", REFERENCE_RTOL, None)
    end = float(first["TIME"][-1])
    every = end / 40
    reference = timed_rows(run(inputs, options, "bdf", REFERENCE_RTOL, every), end)
    e25, efmg = errors(run(inputs, options, "bdf", matched_rtol, every), reference, end)
    # A scale that is 0 (an error below the rounding) counts as the smallest error seen.
    e25 = max(e25, 1e-300)
    efmg = max(efmg, 1e-300)
    results = {}
    for method in METHODS:
        cache = {}

        def measure(rtol):
            if rtol not in cache:
                try:
                    t = run(inputs, options, method, rtol, every)
                except RuntimeError:  # the solver failed: no accuracy at all
                    cache[rtol] = math.inf
                    return cache[rtol]
                d, f = errors(t, reference, end)
                cache[rtol] = max(d / e25, f / efmg)
            return cache[rtol]

        rtol = matched_rtol if method == "bdf" else equal_accuracy_rtol(measure)
        if rtol is None:
            results[method] = None
            continue
        t = run(inputs, options, method, rtol, every)
        # Today's BDF spent a model evaluation on each of the four isotope columns of
        # every difference-quotient Jacobian, which now cost none.
        today = t.stats["model_evaluations"] + 4 * t.stats["jacobian_evaluations"]
        results[method] = {
            "rtol": rtol, "error": measure(rtol), "evaluations": t.stats["model_evaluations"],
            "today": today, "steps": t.stats["steps"], "changes": t.stats["method_changes"],
            "seconds": least_time(inputs, options, method, rtol, every, repeats)}
    return results


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--scenario")
    args = parser.parse_args()
    repeats = 1 if args.quick else 5
    totals = {m: 0 for m in METHODS}
    today_total = 0
    worst = -math.inf
    print("| Scenario | BDF rtol 1e-8 today: evaluations | bdf: evaluations, ms | adams: rtol, "
          "evaluations, ms | auto: rtol, evaluations, ms (changes) | auto against today |")
    print("|---|---|---|---|---|---|")
    for name, inputs, options, matched in scenarios():
        if args.scenario and args.scenario != name:
            continue
        r = scenario_table(name, inputs, options, matched, repeats)
        if any(r[m] is None for m in METHODS):
            print(f"| {name} | no rtol reaches BDF's accuracy: {r} |")
            continue
        today = r["bdf"]["today"]
        today_total += today
        for m in METHODS:
            totals[m] += r[m]["evaluations"]
        ratio = r["auto"]["evaluations"] / today - 1
        worst = max(worst, ratio)
        print(f"| {name} | {today} | {r['bdf']['evaluations']}, {1e3 * r['bdf']['seconds']:.2f} | "
              f"{r['adams']['rtol']:.2g}, {r['adams']['evaluations']}, "
              f"{1e3 * r['adams']['seconds']:.2f} | {r['auto']['rtol']:.2g}, "
              f"{r['auto']['evaluations']}, {1e3 * r['auto']['seconds']:.2f} "
              f"({r['auto']['changes']}) | {100 * ratio:+.0f} % |", flush=True)
    if today_total:
        print(f"| sum | {today_total} | {totals['bdf']} ({100 * (totals['bdf'] / today_total - 1):+.0f} %) | "
              f"{totals['adams']} ({100 * (totals['adams'] / today_total - 1):+.0f} %) | "
              f"{totals['auto']} ({100 * (totals['auto'] / today_total - 1):+.0f} %) | "
              f"worst {100 * worst:+.0f} % |")


if __name__ == "__main__":
    sys.exit(main())
