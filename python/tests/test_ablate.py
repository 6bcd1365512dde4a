"""ablate(): every value equals dravenkoltar-ablate's table for the same files and options,
fields by name equal the same file, profiles hold each cell and the surface, and what cannot
describe a run is a ValueError with the library's message."""

import os
import pathlib
import subprocess
import warnings

import numpy as np
import pytest

import dravenkoltar as dk
from conftest import REFERENCE, assert_same_array_bits, read_sweep_csv

ABLATE_PROGRAM = pathlib.Path(os.environ["DK_ABLATE_PROGRAM"])
MG = REFERENCE / "reference-h2" / "ablateinputMg.dat"
MG25 = REFERENCE / "reference-h2" / "ablateinputMg25.dat"
CA = REFERENCE / "reference-h2" / "ablateinputCa.dat"
FEO_FREE = REFERENCE / "nofe-nona-1912K" / "ablateinputFe.dat"

# ablateinputMg.dat of reference-h2, field by field.
MG_FIELDS = {"FINISHMIN": 3.94632, "D": 1.20669e-05, "RADIUS": 0.25, "ABLATIONRATE": -1.05584e-05,
             "BETA": 0.396495, "DTAU": 9.14301e-08, "REPORTINTERVAL": 500}


def program_table(*args):
    p = subprocess.run([str(ABLATE_PROGRAM), *map(str, args)], capture_output=True, text=True)
    assert p.returncode == 0, p.stderr
    return read_sweep_csv(p.stdout)


def assert_equals_program(result, *args):
    header, rows = program_table(*args)
    assert list(result) == header
    for j, name in enumerate(header):
        assert_same_array_bits(result[name], np.array([float(r[j]) for r in rows]), name)


@pytest.mark.parametrize("kwargs, args", [
    ({}, []),
    ({"heavy": MG25}, [MG25]),
    ({"heavy": MG25, "until": {"F": 0.995}, "cells": 50, "rtol": 1e-7},
     [MG25, "--until", "F=0.995", "--cells", "50", "--rtol", "1e-7"]),
    ({"until": "t=30"}, ["--until", "t=30"]),
    ({"every": 7, "heavy": MG25}, [MG25, "--every", "7"]),
])
def test_the_table_equals_the_program_bit_for_bit(kwargs, args):
    assert_equals_program(dk.ablate(MG, **kwargs), MG, *args)


def test_every_nth_report_interval_keeps_those_rows_of_the_full_table():
    full, some = dk.ablate(MG), dk.ablate(MG, every=10)
    # The start, rows 10, 20, ... of the report interval, and the stop's own.
    keep = list(range(0, len(full["TIME"]) - 1, 10)) + [len(full["TIME"]) - 1]
    for name in full:
        assert_same_array_bits(some[name], full[name][keep], name)
    with pytest.raises(ValueError, match="^every must be a whole number from 1, not 0$"):
        dk.ablate(MG, every=0)
    with pytest.raises(TypeError, match="^every must be a whole number, not str$"):
        dk.ablate(MG, every="10")  # type: ignore[arg-type]


def test_fields_by_name_are_the_file():
    a = dk.ablate(MG_FIELDS, until={"r": 0.249})
    b = dk.ablate(MG, until={"r": 0.249})
    assert list(a) == list(b) == [c.name for c in dk.columns("ablate")][:7]
    for name in a:
        assert_same_array_bits(a[name], b[name], name)
    assert a.stopped_by == "r=0.249" and not a.limited
    assert a.stats["cells"] == 200 and a.stats["steps"] > 0


def test_profiles_hold_each_cell_and_the_surface_at_every_row():
    r = dk.ablate(MG, heavy=MG25, until={"t": 2.0}, cells=20, profiles=True)
    p = r.profiles
    assert p is not None
    assert set(p) == {"R", "C", "C_HEAVY"}
    assert p["R"].shape == p["C"].shape == p["C_HEAVY"].shape == (len(r["TIME"]), 21)
    assert_same_array_bits(p["R"][:, -1], r["RADIUS"], "surface radius")
    assert_same_array_bits(p["C"][:, -1], r["C_SURFACE"], "surface value")
    assert np.all(np.diff(p["R"], axis=1) > 0)
    assert np.all(p["C"][0] == 1.0)
    assert dk.ablate(MG, until={"t": 2.0}).profiles is None


def test_the_radius_limit_is_reported_not_raised():
    r = dk.ablate(MG, until={"t": 1e9})
    assert r.limited
    assert r.stopped_by == "the radius fell to 1e-06 of its start"
    assert r["RADIUS"][-1] == pytest.approx(0.25e-6, rel=1e-6)


def test_a_beta_below_a_hundredth_is_warned():
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        dk.ablate(CA, until={"t": 1.0})
    assert [str(w.message) for w in caught] == [
        "BETA 0.00489825 of the tracer is below 0.01: no steady surface layer forms; the tracer "
        "piles up at the surface"]


@pytest.mark.parametrize("call, error, message", [
    (lambda: dk.ablate(FEO_FREE), ValueError,
     "line 5 (surface fractionation J/Jablate): '-NaN' is not a number: the melt holds none of "
     "this element"),
    (lambda: dk.ablate(MG, heavy=REFERENCE / "cai-1476K" / "ablateinputMg25.dat"), ValueError,
     "line 1 (finish time in minutes) differs from"),
    (lambda: dk.ablate({**MG_FIELDS, "BETA": -1.0}), ValueError,
     "file: BETA (surface fractionation J/Jablate): -1 is below 0"),
    (lambda: dk.ablate({**MG_FIELDS, "BETTA": 1.0}), ValueError,
     "unknown file field 'BETTA'; did you mean BETA?"),
    (lambda: dk.ablate({k: v for k, v in MG_FIELDS.items() if k != "D"}), ValueError,
     "file has no field D"),
    # The wrong type is what is tested.
    (lambda: dk.ablate({**MG_FIELDS, "D": "1e-5"}), TypeError,  # type: ignore[dict-item]
     "file['D'] must be a number, not str"),
    (lambda: dk.ablate({**MG_FIELDS, "REPORTINTERVAL": 2.5}), TypeError,
     "REPORTINTERVAL'] must be a whole number"),
    (lambda: dk.ablate(MG, until={"r": 1.0}), ValueError,
     "--until r=1: the sphere starts at r = 0.25 cm"),
    (lambda: dk.ablate(MG, until={"t": 1.0, "F": 0.5}), ValueError, "until takes one stop, not 2"),
    (lambda: dk.ablate(MG, until="Mg=0.5"), ValueError, "a stop is t=SECONDS, r=CM or F=FRACTION"),
    (lambda: dk.ablate(MG, cells=1), ValueError, "cells must be a whole number from 2 to 100000"),
    (lambda: dk.ablate(MG, rtol=2.0), ValueError, "--rtol must lie between 0 and 1, not 2"),
    (lambda: dk.ablate("no-such-file.dat"), FileNotFoundError, "no-such-file.dat"),
])
def test_what_cannot_describe_a_run_is_refused_with_the_librarys_message(call, error, message):
    with pytest.raises(error) as e:
        call()
    assert message in str(e.value)
