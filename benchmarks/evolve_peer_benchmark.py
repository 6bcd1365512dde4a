"""The module's evolve() against SciPy's solve_ivp (LSODA and BDF) over dk.compute() for the
same equations (docs/evolve.md, "The model"), in one process: model evaluations, time and
error against a tight reference at four tolerances, and the time ratios at equal accuracy.

The equations as docs/evolve.md states them, written here over the module's compute(): the
state is the six oxides' moles and the four isotope logarithms; each state's weight
percentages, radius (from the partial molar volumes, VOXIDE_* of the start's record at the
run's constant temperature) and the start's other fields go through compute(), and
dN/dt = -A (JMG, JSI, JFE, JNA/2, JCA, JAL/2), dL/dt = (alpha_act - 1) d ln N_E/dt. The
scenarios are isothermal and no oxide runs out before the stop, so that no event but the
stop (N_MgO = f N_MgO(0), terminal) is needed.

The error of a run is the larger of the relative errors of its stop's time and of its
δ25Mg there, against evolve(method="bdf", rtol=1e-12). Each method runs at rtol 1e-4,
1e-6, 1e-8 and 1e-10 (absolute tolerances as evolve's: 1e-12 of each oxide's start, 1e-12
for the logarithms); the ratio at equal accuracy is SciPy's time interpolated (log-log, between
its two tolerances that bracket the error) at evolve()'s error, over evolve()'s time.

Run: PYTHONPATH=build/python /usr/bin/python3 benchmarks/evolve_peer_benchmark.py
(--repeats N: the least time of N runs, default 5).
"""

import argparse
import math
import os
import statistics
import sys
import time

import numpy as np
from scipy.integrate import solve_ivp

import dravenkoltar as dk

HERE = os.path.dirname(os.path.abspath(__file__))
CAI = os.path.join(HERE, "..", "examples", "validation", "cai-1873K.dat")
PI = 3.141592653  # the program's
MOLWT = np.array([40.3114, 60.0848, 71.844, 61.9789, 56.0774, 101.9612])
OXIDES = ("MGO", "SIO2", "FEO", "NA2O", "CAO", "AL2O3")
OXYGEN_LIST = [1.0, 2.0, 1.0, 1.0, 1.0, 3.0]
RTOLS = (1e-4, 1e-6, 1e-8, 1e-10)


class DropletRates:
    """The right-hand side over dk.compute(), counting its evaluations."""

    def __init__(self, inputs):
        self.inputs = inputs
        start = dk.compute(inputs)
        self.v = np.array([start["VOXIDE_" + o] for o in OXIDES])
        V = (4.0 / 3.0) * PI * start["RADIUS"] ** 3
        self.N0 = np.array([start["XMELT_" + o] for o in OXIDES]) * V / start["VMELT"]
        self.present = self.N0 > 0
        self.molwt, self.vlist = MOLWT.tolist(), self.v.tolist()
        self.plist = self.present.tolist()
        self.evaluations = 0

    def start(self):
        return np.concatenate([self.N0, np.zeros(4)])

    def __call__(self, t, y):
        # Plain floats: for ten components they cost less than NumPy's small arrays, so
        # that SciPy's side is timed with as little overhead as its interface allows.
        N = [max(float(n), 0.0) for n in y[:6]]
        mass = [n * m for n, m in zip(N, self.molwt)]
        total = sum(mass)
        V = sum(n * v for n, v in zip(N, self.vlist))
        radius = (3.0 * V / (4.0 * PI)) ** (1.0 / 3.0)
        r = dk.compute(self.inputs, RADIUS=radius, WTMGO=100.0 * mass[0] / total,
                       WTSIO2=100.0 * mass[1] / total, WTFEO=100.0 * mass[2] / total,
                       WTNA2O=100.0 * mass[3] / total, WTCAO=100.0 * mass[4] / total,
                       WTAL2O3=100.0 * mass[5] / total)
        self.evaluations += 1
        A = 4.0 * PI * r.RADIUS ** 2
        dN = [-A * r.JMG, -A * r.JSI, -A * r.JFE, -A * r.JNA / 2.0, -A * r.JCA,
              -A * r.JAL / 2.0]
        dN = [d if p else 0.0 for d, p in zip(dN, self.plist)]
        dL = [(r.ALPHAACTMG - 1.0) * dN[0] / N[0] if N[0] > 0 else 0.0,
              (r.ALPHAACTSI - 1.0) * dN[1] / N[1] if N[1] > 0 else 0.0,
              (r.ALPHAACTFE - 1.0) * dN[2] / N[2] if N[2] > 0 else 0.0,
              (r.ALPHAACTO - 1.0) * sum(o * d for o, d in zip(OXYGEN_LIST, dN))
              / sum(o * n for o, n in zip(OXYGEN_LIST, N))]
        return dN + dL


def scenarios():
    example = dk.Inputs.example()
    cai = dk.Inputs.read(CAI)
    return [
        ("example, to f_Mg = 0.5", example, 0.5),
        ("example, to f_Mg = 0.2", example, 0.2),
        ("example at 2100 K, to f_Mg = 0.5", example.replace(TEMP=2100.0), 0.5),
        ("example at PH2 1e-6 bar, to f_Mg = 0.5", example.replace(PH2=1e-6), 0.5),
        ("CAI-like, to f_Mg = 0.5", cai, 0.5),
        ("CAI-like, to f_Mg = 0.1", cai, 0.1),
    ]


def least_time(run, repeats):
    best, result = math.inf, None
    for _ in range(repeats):
        start = time.perf_counter()
        result = run()
        best = min(best, time.perf_counter() - start)
    return best, result


def ours(inputs, fraction, rtol, repeats):
    seconds, t = least_time(lambda: dk.evolve(inputs, until={"Mg": fraction}, rtol=rtol),
                            repeats)
    return seconds, t.stats["model_evaluations"], float(t["TIME"][-1]), float(t["D25MG"][-1])


def peer(inputs, fraction, method, rtol, repeats):
    rates = DropletRates(inputs)
    y0 = rates.start()
    atol = np.concatenate([np.where(rates.present, 1e-12 * rates.N0, 1e-12 * rates.N0.sum()),
                           np.full(4, 1e-12)])
    stop = lambda t, y: y[0] - fraction * rates.N0[0]  # noqa: E731
    stop.terminal = True
    stop.direction = -1

    def run():
        rates.evaluations = 0
        return solve_ivp(rates, (0.0, 1e15), y0, method=method, rtol=rtol, atol=atol,
                         events=stop)

    seconds, sol = least_time(run, repeats)
    if sol.status != 1:
        raise RuntimeError(f"{method} at rtol {rtol}: {sol.message}")
    t_stop = float(sol.t_events[0][0])
    d25 = 1000.0 * math.expm1(float(sol.y_events[0][0][6]))
    return seconds, rates.evaluations, t_stop, d25


def error(t_stop, d25, reference):
    rt, rd = reference
    return max(abs(t_stop - rt) / rt, abs(d25 - rd) / abs(rd))


def time_at(points, target):
    """log-log interpolation of time against error between the bracketing points (the
    nearest two beyond the range)."""
    pts = sorted((e, s) for s, e in points if e > 0)
    for (e1, s1), (e2, s2) in zip(pts, pts[1:]):
        if e1 <= target <= e2:
            break
    else:
        (e1, s1), (e2, s2) = (pts[0], pts[1]) if target < pts[0][0] else (pts[-2], pts[-1])
    w = (math.log(target) - math.log(e1)) / (math.log(e2) - math.log(e1))
    return math.exp(math.log(s1) + w * (math.log(s2) - math.log(s1)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--repeats", type=int, default=5)
    args = parser.parse_args()
    medians = []
    for name, inputs, fraction in scenarios():
        ref = dk.evolve(inputs, until={"Mg": fraction}, rtol=1e-12, method="bdf")
        reference = (float(ref["TIME"][-1]), float(ref["D25MG"][-1]))
        print(f"\n{name}\n")
        print("| rtol | evolve(): evaluations, ms, error | LSODA: evaluations, ms, error | "
              "BDF: evaluations, ms, error |")
        print("|---|---|---|---|")
        results = {"evolve": [], "LSODA": [], "BDF": []}
        for rtol in RTOLS:
            row = {"evolve": ours(inputs, fraction, rtol, args.repeats)}
            for method in ("LSODA", "BDF"):
                row[method] = peer(inputs, fraction, method, rtol, args.repeats)
            cells = []
            for key in ("evolve", "LSODA", "BDF"):
                s, n, t_stop, d25 = row[key]
                e = error(t_stop, d25, reference)
                results[key].append((s, e))
                cells.append(f"{n}, {1e3 * s:.2f}, {e:.1e}")
            print(f"| {rtol:g} | " + " | ".join(cells) + " |")
        lsoda_ratio = [time_at(results["LSODA"], e) / s for s, e in results["evolve"] if e > 0]
        bdf_ratio = [time_at(results["BDF"], e) / s for s, e in results["evolve"] if e > 0]
        m = statistics.median(lsoda_ratio)
        medians.append(m)
        print(f"\nAt evolve()'s accuracy: LSODA takes {min(lsoda_ratio):.1f} to "
              f"{max(lsoda_ratio):.1f} times its time (median {m:.1f}), SciPy's BDF "
              f"{min(bdf_ratio):.1f} to {max(bdf_ratio):.1f} (median "
              f"{statistics.median(bdf_ratio):.1f}).")
    print(f"\nThe median ratio against LSODA over the scenarios: {statistics.median(medians):.1f} "
          f"(from {min(medians):.1f} to {max(medians):.1f}).")


if __name__ == "__main__":
    sys.exit(main())
