"""A grid of runs as a grid: Trajectories.to_xarray() and load() of the program's NetCDF
table have the grid's fields and ``row`` as dimensions, each run at its place (by its
values, checked against the program's CSV), padded with NaN; runs that are no grid keep
``run`` and ``obs``."""
import csv
import os
import pathlib
import subprocess
import warnings
from typing import Dict, List

import numpy as np
import pytest
import xarray as xr

import dravenkoltar as dk
from conftest import SOURCE_DIR, assert_same_array_bits

EVOLVE_PROGRAM = pathlib.Path(os.environ["DK_EVOLVE_PROGRAM"])
EXAMPLE = SOURCE_DIR / "examples" / "evap_input.dat"
TEMPS, PH2S = [1800.0, 1900.0, 2000.0, 2100.0], [1e-6, 1e-5, 1e-4]
OPTIONS = ["--until", "Mg=0.5", "--at", "Mg=0.9,0.8"]
GRID = ["--set", "TEMP=1800,1900,2000,2100", "--set", "PH2=1e-6,1e-5,1e-4"]


def program(where, *args):
    done = subprocess.run([str(EVOLVE_PROGRAM), "--input", str(EXAMPLE), *OPTIONS, *args],
                          capture_output=True, text=True, cwd=where)
    assert done.returncode == 0, done.stderr


def csv_runs(path):
    """{RUN: {column: its rows}} of the program's CSV table, read by float()."""
    with open(path, newline="") as f:
        rows = list(csv.reader(f))
    header = rows[0]
    runs: Dict[int, Dict[str, List[float]]] = {}
    for r in rows[1:]:
        run = runs.setdefault(int(r[0]), {n: [] for n in header[1:]})
        for name, text in zip(header[1:], r[1:]):
            run[name].append(float(text))
    return runs


@pytest.fixture(scope="module")
def tables(tmp_path_factory):
    where = tmp_path_factory.mktemp("grid")
    program(where, *GRID, "--output", "grid.csv")
    program(where, *GRID, "--format", "netcdf", "--output", "grid.nc")
    for k in (1, 2, 3):
        program(where, *GRID, "--shard", f"{k}/3", "--format", "netcdf", "--output", f"s{k}.nc")
    return where


def assert_run_at_its_place(ds, run):
    """The rows of a run of the CSV (its start's TEMP and PH2 name its place) in the grid,
    NaN after them."""
    at = ds.sel(TEMP=run["TEMP"][0], PH2=run["PH2"][0])
    n = len(run["TIME"])
    assert at.row_size.item() == n
    for name, values in run.items():
        column = name + "_ROW" if name in ("TEMP", "PH2") else name
        assert_same_array_bits(at[column].values[:n], values, name)
        assert np.isnan(at[column].values[n:]).all()


def test_the_program_s_grid_of_runs_loads_as_a_grid(tables):
    ds = dk.load(tables / "grid.nc")
    assert dict(ds.sizes) == {"TEMP": 4, "PH2": 3, "row": ds.row_size.values.max()}
    assert ds.D25MG.dims == ("TEMP", "PH2", "row") and ds.row_size.dims == ("TEMP", "PH2")
    assert_same_array_bits(ds.TEMP.values, TEMPS, "TEMP")
    assert_same_array_bits(ds.PH2.values, PH2S, "PH2")
    runs = csv_runs(tables / "grid.csv")
    assert len(runs) == 12
    for run in runs.values():
        assert_run_at_its_place(ds, run)
    # RUN in the grid's C order, the last axis fastest.
    assert ds.RUN.values.tolist() == np.arange(1, 13).reshape(4, 3).tolist()
    assert (ds.D25MG.attrs["units"], ds.TEMP_ROW.attrs["units"], ds.TEMP.attrs["units"]) == (
        "permil", "K", "K")
    assert "grid_axes" not in ds.attrs and ds.attrs["program"].startswith("dravenkoltar-evolve")


def test_evolve_many_s_grid_is_the_program_s_grid(tables, tmp_path):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # the runs' own beta Pe warnings
        many = dk.evolve_many(dk.Inputs.read(EXAMPLE), TEMP=TEMPS, PH2=PH2S, progress=False,
                              until={"Mg": 0.5}, at={"Mg": [0.9, 0.8]})
    ds = many.to_xarray()
    loaded = dk.load(tables / "grid.nc")
    assert list(ds.data_vars) == list(loaded.data_vars) and dict(ds.sizes) == dict(loaded.sizes)
    for name in ds.variables:
        assert ds[name].dims == loaded[name].dims, name
        assert_same_array_bits(ds[name].values.ravel(), loaded[name].values.ravel(), name)
        assert ds[name].attrs == loaded[name].attrs, name
    # Saved and read back: the NaN padding is a value, no _FillValue.
    ds.to_netcdf(tmp_path / "saved.nc")
    back = xr.open_dataset(tmp_path / "saved.nc", mask_and_scale=False).load()
    assert_same_array_bits(back.D25MG.values.ravel(), ds.D25MG.values.ravel(), "D25MG")


def test_blocks_of_a_grid_of_runs_put_each_run_in_its_place(tables):
    whole = dk.load(tables / "grid.nc")
    runs = csv_runs(tables / "grid.csv")
    for k, numbers in [(1, [1, 2, 3, 4]), (2, [5, 6, 7, 8]), (3, [9, 10, 11, 12])]:
        block = dk.load(tables / f"s{k}.nc")
        assert block.D25MG.dims == ("TEMP", "PH2", "row")
        assert sorted(block.RUN.values[block.row_size.values > 0].tolist()) == numbers
        for n in numbers:
            assert_run_at_its_place(block, runs[n])
        others = block.row_size.values == 0
        assert (block.D25MG.values[others] != block.D25MG.values[others]).all()  # NaN
    joined = dk.load([tables / "s3.nc", tables / "s1.nc", tables / "s2.nc"])
    for name in whole.variables:
        assert_same_array_bits(joined[name].values.ravel(), whole[name].values.ravel(), name)
    with pytest.raises(ValueError, match="run 1 is twice in the rows of the grid"):
        dk.load([tables / "s1.nc", tables / "s1.nc"])


def test_runs_that_are_no_grid_keep_the_run_dimension(tmp_path):
    cases = tmp_path / "cases.csv"
    cases.write_text("TEMP,PH2\n1900,1e-5\n2000,1e-4\n")
    program(tmp_path, "--cases", cases, "--format", "netcdf", "--output", "cases.nc")
    from_file = dk.load(tmp_path / "cases.nc")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        zipped = dk.evolve_many(dk.Inputs.read(EXAMPLE), grid=False, TEMP=[1900.0, 2000.0],
                                PH2=[1e-5, 1e-4], progress=False, until={"Mg": 0.5},
                                at={"Mg": [0.9, 0.8]}).to_xarray()
    for ds in (from_file, zipped):
        assert dict(ds.sizes) == {"run": 2, "obs": ds.row_size.values.sum()}
        assert ds.D25MG.dims == ("obs",) and ds.RUN.values.tolist() == [1, 2]
    for name in zipped.variables:
        assert_same_array_bits(zipped[name].values, from_file[name].values, name)
        assert zipped[name].attrs == from_file[name].attrs, name
