"""Shared fixtures: where the programs and the reference runs are, and exact comparison."""

import csv
import io
import math
import os
import pathlib
import struct
import subprocess

import numpy as np
import pytest


def _required_path(variable):
    value = os.environ.get(variable)
    if not value:
        raise RuntimeError(f"{variable} is not set; run the tests through ctest")
    return pathlib.Path(value)


SOURCE_DIR = _required_path("DK_SOURCE_DIR")
PROGRAM = _required_path("DK_PROGRAM")
SWEEP_PROGRAM = _required_path("DK_SWEEP_PROGRAM")
REFERENCE = SOURCE_DIR / "tests" / "reference"
REFERENCE_RUNS = ["reference-h2", "dry-multipliers", "cai-1476K", "dry-1733K", "hot-2345K-tau",
                  "nofe-nona-1912K"]
RESULT_FILES = ["evap_output.dat"] + [
    f"ablateinput{e}.dat"
    for e in ["Mg", "Mg25", "Si", "Si29", "Fe", "Fe56", "Na", "Ca", "Al", "O", "O18"]]


def bits(x):
    """The IEEE bits of a double, so that NaN signs and -0.0 count."""
    return struct.unpack("<Q", struct.pack("<d", x))[0]


def assert_same_bits(actual, expected, what=""):
    assert bits(actual) == bits(expected), f"{what}: {actual!r} != {expected!r}"


def assert_same_array_bits(actual, expected, what=""):
    a = np.ascontiguousarray(actual, dtype=np.float64).view(np.uint64)
    e = np.ascontiguousarray(expected, dtype=np.float64).view(np.uint64)
    assert a.shape == e.shape, what
    bad = np.nonzero(a != e)[0]
    assert bad.size == 0, f"{what}: {bad.size} values differ, first at {bad[0]}"


def read_sweep_csv(text):
    """The sweep program's table as (header, rows of strings)."""
    rows = list(csv.reader(io.StringIO(text)))
    return rows[0], rows[1:]


def run_sweep_program(*args, cwd=None):
    done = subprocess.run([str(SWEEP_PROGRAM), *args], capture_output=True, text=True, cwd=cwd)
    assert done.returncode == 0, done.stderr
    return read_sweep_csv(done.stdout)


@pytest.fixture(params=REFERENCE_RUNS)
def reference_run(request):
    path = REFERENCE / request.param
    assert (path / "evap_input.dat").is_file(), f"reference run {path} is missing"
    return path


def assert_table_equals_csv(result, header, rows):
    """Every column of a sweep result equals the sweep program's CSV bit for bit (values
    read with float(), which gives the double that the shortest text stands for)."""
    assert len(result["CASE"]) == len(rows)
    seen = set()
    for j, name in enumerate(header):
        assert name in result, f"column {name} of the table is missing"
        seen.add(name)
        column = [row[j] for row in rows]
        if name == "CASE":
            assert [int(c) for c in column] == result["CASE"].tolist()
            continue
        expected = np.array([float(c) for c in column])
        assert_same_array_bits(result[name], expected, name)
    assert seen == set(result), "columns that the table does not have"
