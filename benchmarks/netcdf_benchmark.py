#!/usr/bin/env python3
"""dravenkoltar-sweep's NetCDF table against its CSV table, for a 1,000,000-case 3-D grid
(TEMP x PH2 x RADIUS, 100 values each) of the example:

    /usr/bin/python3 benchmarks/netcdf_benchmark.py build [DIRECTORY]

1. Writing: the sweep's wall time and cases/s with --format csv and --format netcdf, on
   min(8, processors) threads and on one (the NetCDF file's compression runs on a thread
   of its own, beside the workers); the files' sizes.
2. Reading: xarray.open_dataset(...).load() of the NetCDF file against pandas.read_csv of
   the CSV file (its default parser and the round-trip one that reads every value back
   exactly).

Each time is the best of `repeat` runs (3 by default; the one-thread sweeps run once). The
files (about 1.8 GB of CSV) go to DIRECTORY (default: a temporary directory), removed at the
end. Not run by CTest.
"""

import os
import pathlib
import subprocess
import sys
import tempfile
import time

GRID = ["--set", "TEMP=lin:1600:2400:100", "--set", "PH2=log:1e-9:1e-1:100",
        "--set", "RADIUS=log:0.01:1:100"]
CASES = 100 ** 3


def best(f, repeat):
    times = []
    for _ in range(repeat):
        t = time.perf_counter()
        f()
        times.append(time.perf_counter() - t)
    return min(times)


def main(build, where, repeat=3):
    sweep = pathlib.Path(build) / "dravenkoltar-sweep"
    base = pathlib.Path(__file__).resolve().parent.parent / "examples" / "evap_input.dat"
    jobs = min(8, os.cpu_count() or 1)
    csv_path, nc_path = where / "grid.csv", where / "grid.nc"

    def run(fmt, path, j):
        subprocess.run([str(sweep), "--base", str(base), *GRID, "--jobs", str(j), "--output",
                        str(path), "--format", fmt], check=True)

    print(f"{CASES:,} cases, a 100 x 100 x 100 grid; {os.cpu_count()} processors")
    print(f"{'':28s}{'csv':>12s}{'netcdf':>12s}{'netcdf/csv':>12s}")
    for j, n in ((jobs, repeat), (1, 1)):
        tc = best(lambda: run("csv", csv_path, j), n)
        tn = best(lambda: run("netcdf", nc_path, j), n)
        print(f"{f'sweep, {j} jobs (s)':28s}{tc:12.2f}{tn:12.2f}{tn / tc:12.2f}")
        print(f"{f'sweep, {j} jobs (cases/s)':28s}{CASES / tc:12,.0f}{CASES / tn:12,.0f}"
              f"{tc / tn:12.2f}")
    sc, sn = csv_path.stat().st_size, nc_path.stat().st_size
    print(f"{'file (MB)':28s}{sc / 1e6:12.1f}{sn / 1e6:12.1f}{sn / sc:12.3f}"
          f"   ({sc / sn:.1f} times smaller)")

    import pandas
    import xarray

    tx = best(lambda: xarray.open_dataset(nc_path).load(), repeat)
    tp = best(lambda: pandas.read_csv(csv_path), repeat)
    tr = best(lambda: pandas.read_csv(csv_path, float_precision="round_trip"), repeat)
    print(f"{'load (s), pandas default':28s}{tp:12.2f}{tx:12.2f}{tx / tp:12.3f}"
          f"   ({tp / tx:.1f} times faster)")
    print(f"{'load (s), pandas round_trip':28s}{tr:12.2f}{tx:12.2f}{tx / tr:12.3f}"
          f"   ({tr / tx:.1f} times faster)")


if __name__ == "__main__":
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    if len(sys.argv) == 3:
        main(sys.argv[1], pathlib.Path(sys.argv[2]))
    else:
        with tempfile.TemporaryDirectory() as d:
            main(sys.argv[1], pathlib.Path(d))
