#!/usr/bin/env python3
"""The posterior of TEMP and PH2 of the example droplet evaporated until 50 % of its Mg is
lost: dk.sample, 32 walkers x 500 steps, every generation's trajectories through
evolve_many on min(8, processors) threads.

    PYTHONPATH=build/python /usr/bin/python3 benchmarks/python_inverse_benchmark.py

The residue: the example at 1950 K in 1e-4 bar of H2 until Mg = 0.5, "measured" as its
D25MG, D29SI, WTSIO2 and WTCAO with 1σ of 0.05 permil and 0.1 wt%. Prints the total time,
the trajectories per second, and the fraction of the time spent outside the trajectories
(emcee's own work, the priors, and the batches' bookkeeping; the goal is below 10 %).
Not run by CTest.
"""

import os
import time

import emcee  # noqa: F401  (imported once before the clock starts, as in a session)

import dravenkoltar as dk


def main():
    threads = min(8, os.cpu_count() or 1)
    state = dk.Inputs.example()
    truth = dk.evolve(state.replace(TEMP=1950.0, PH2=1e-4), until={"Mg": 0.5}, rtol=1e-10)
    sigma = {"D25MG": 0.05, "D29SI": 0.05, "WTSIO2": 0.1, "WTCAO": 0.1}
    targets = {c: (float(truth[c][-1]), s) for c, s in sigma.items()}
    free = {"TEMP": (1800.0, 2100.0), "PH2": (1e-6, 1e-2, "log")}
    begin = time.perf_counter()
    post = dk.sample(state, free, targets, until={"Mg": 0.5}, walkers=32, steps=500, seed=1,
                     jobs=threads)
    total = time.perf_counter() - begin
    outside = total - post.seconds_in_trajectories
    print(post)
    print(f"threads {threads}, processors {os.cpu_count()}")
    print(f"total {total:.2f} s, {post.trajectories} trajectories, "
          f"{post.trajectories / total:.0f} trajectories/s")
    print(f"outside the trajectories {outside:.2f} s, {100 * outside / total:.1f} % "
          f"(goal below 10 %)")
    print(f"acceptance {post.acceptance_fraction.mean():.3f}, autocorrelation "
          f"{post.autocorr.round(1).tolist()} steps")


if __name__ == "__main__":
    main()
