"""sweep(): the sweep program's table as NumPy arrays, bit for bit."""

import os
import signal
import subprocess
import threading
from typing import Any, Dict

import numpy as np
import pytest

import dravenkoltar as dk
from conftest import (REFERENCE, SWEEP_PROGRAM, assert_same_array_bits,
                      assert_table_equals_csv, run_sweep_program)

TEMPS = np.linspace(1500.0, 2500.0, 7)
PH2S = np.logspace(-9.0, -1.0, 5)  # across the hydrogen threshold of 1e-8 bar


def values_text(a):
    return ",".join(repr(float(x)) for x in a)


@pytest.fixture(scope="module")
def base_file(tmp_path_factory):
    # A base file with no NaN anywhere: the values of the position-independent build the
    # module links are the program's bit for bit wherever no input NaN meets a NaN that the
    # model makes (see the top CMakeLists.txt).
    return REFERENCE / "reference-h2" / "evap_input.dat"


@pytest.fixture(scope="module")
def grid_table(base_file):
    return run_sweep_program("--base", str(base_file), "--jobs", "2",
                             "--set", "TEMP=" + values_text(TEMPS),
                             "--set", "PH2=" + values_text(PH2S))


@pytest.mark.parametrize("jobs", [1, 8])
def test_grid_equals_the_sweep_program(base_file, grid_table, jobs):
    header, rows = grid_table
    result = dk.sweep(dk.Inputs.read(base_file), TEMP=TEMPS, PH2=PH2S, jobs=jobs)
    # TEMP and PH2 are result columns: the table has no columns of their own for them.
    assert list(result) == header
    assert list(result)[:4] == ["CASE", "TEMP", "PTOTAL", "PH2"]
    assert_table_equals_csv(result, header, rows)
    assert result.cases == len(TEMPS) * len(PH2S)


def test_zipped_arrays_equal_a_cases_file(base_file, tmp_path):
    radius = np.array([0.01, 0.1, 0.25, 1.0])
    wtfeo = np.array([0.0, 1.5, 10.0, 20.25])
    (tmp_path / "cases.csv").write_text(
        "RADIUS,WTFEO\n" + "".join(f"{r!r},{w!r}\n" for r, w in zip(radius, wtfeo)))
    header, rows = run_sweep_program("--base", str(base_file), "--cases",
                                     str(tmp_path / "cases.csv"), "--jobs", "1")
    result = dk.sweep(dk.Inputs.read(base_file), grid=False, RADIUS=radius, WTFEO=wtfeo)
    assert list(result) == header and header[:3] == ["CASE", "WTFEO", "TEMP"]
    assert_table_equals_csv(result, header, rows)


def test_shards_join_to_the_whole_sweep(base_file):
    state = dk.Inputs.read(base_file)
    whole = dk.sweep(state, TEMP=TEMPS, PH2=PH2S, jobs=3)
    parts = [dk.sweep(state, TEMP=TEMPS, PH2=PH2S, shard=(k, 4), jobs=1) for k in (1, 2, 3, 4)]
    assert [len(p["CASE"]) for p in parts] == [9, 9, 9, 8]  # the larger blocks first
    joined = dk.concat(parts)
    assert list(joined) == list(whole)
    for name in whole:
        if name == "CASE":
            assert joined[name].tolist() == list(range(1, 36))
        else:
            assert_same_array_bits(joined[name], whole[name], name)


@pytest.mark.parametrize("shards, message", [
    ([1, 1], "case 1 is in results 1 and 2"),
    ([1, 2, 2], "case 10 is in results 2 and 3"),
])
def test_concat_refuses_a_case_twice(shards, message):
    state = dk.Inputs.example()
    parts = [dk.sweep(state, TEMP=TEMPS, PH2=PH2S, shard=(k, 4)) for k in shards]
    with pytest.raises(ValueError, match=f"concat joins distinct shards of one sweep, but {message}"):
        dk.concat(parts)


def test_kept_columns_and_pandas(base_file):
    state = dk.Inputs.read(base_file)
    whole = dk.sweep(state, TEMP=TEMPS, PH2=PH2S)
    some = dk.sweep(state, TEMP=TEMPS, PH2=PH2S, columns=["JNA", "DRDT", "TEMP"])
    assert list(some) == ["CASE", "TEMP", "PH2", "DRDT", "JNA"]  # in table order
    assert_same_array_bits(some["JNA"], whole["JNA"])
    frame = some.to_pandas()
    assert list(frame.columns) == list(some) and len(frame) == 35
    assert frame["DRDT"].dtype == np.float64 and frame["CASE"].dtype == np.int64


def test_columns_describe_the_table():
    cols = dk.columns()
    header, _ = run_sweep_program("--base", str(REFERENCE / "reference-h2" / "evap_input.dat"))
    assert [c.name for c in cols if c.role != "varied"] == header
    # The same list as the sweep program's --columns, line for line.
    done = subprocess.run([str(SWEEP_PROGRAM), "--columns"], capture_output=True, text=True)
    listed = [line.split()[0] for line in done.stdout.splitlines()[1:] if not line.startswith("#")]
    assert [c.name for c in cols] == listed
    by_name = {c.name: c for c in cols}
    assert by_name["DRDT"][:2] == ("DRDT", "cm/s") and by_name["DRDT"].role == "result"
    assert by_name["TEMP"][1:] == ("K", "temperature of melt and gas", "result", 8)
    assert by_name["WTFEO"].role == "varied" and by_name["WTFEO"].line == 4
    assert by_name["CASE"].role == "case"


@pytest.mark.parametrize("arrays, kwargs, error, message", [
    ({}, {}, ValueError, "an empty sweep"),
    ({"TEMP": []}, {}, ValueError, "an empty sweep: no values for TEMP"),
    ({"TEMP": [1800.0, np.nan]}, {}, ValueError, "must be finite; element 1 is nan"),
    ({"TEMP": [np.inf]}, {}, ValueError, "must be finite"),
    ({"TEMP": [[1800.0, 1900.0]]}, {}, ValueError, "must be a 1-D array, not 2-D"),
    ({"TEMP": 1800.0}, {}, ValueError, "must be a 1-D array, not 0-D"),
    ({"TEMP": ["hot"]}, {}, TypeError, "the values of TEMP must be real numbers, not str$"),
    ({"TEMP": ["1800"]}, {}, TypeError, "the values of TEMP must be real numbers, not str$"),
    ({"TEMP": [b"1800"]}, {}, TypeError, "must be real numbers, not bytes$"),
    ({"TEMP": [1800.0 + 0j]}, {}, TypeError, "must be real numbers, not complex128"),
    ({"TEMP": np.array([1800.0, 1j], dtype=object)}, {}, TypeError, "not complex"),
    ({"TEMP": np.array([1800.0, "1900"], dtype=object)}, {}, TypeError, "not str"),
    ({"TEMP": [1800.0, None]}, {}, TypeError, "must be real numbers, not NoneType"),
    ({"TEMP": [[1800.0], [1900.0, 2000.0]]}, {}, ValueError, "not an array of numbers"),
    ({"TEMP": [1800.0, 1900.0], "PH2": [1e-4]}, {"grid": False}, ValueError,
     "TEMP has 2 values, PH2 has 1"),
    ({"TEMP": [1800.0]}, {"jobs": -1}, ValueError, "jobs must be from 1 to 4096, not -1"),
    ({"TEMP": [1800.0]}, {"jobs": 0}, ValueError, "jobs must be from 1"),
    ({"TEMP": [1800.0]}, {"jobs": 2**63}, ValueError,
     "jobs must be from 1 to 4096, not 9223372036854775808"),
    ({"TEMP": [1800.0]}, {"jobs": 2.5}, TypeError, "jobs must be a whole number"),
    ({"TEMP": [1800.0]}, {"shard": (3, 2)}, ValueError, "shard needs"),
    ({"TEPM": [1800.0]}, {}, KeyError, "unknown input field 'TEPM'; did you mean TEMP\\?"),
    ({"ph2": [1e-4]}, {}, KeyError, "did you mean PH2\\?"),
    ({"TEMP": [1800.0]}, {"columns": ["DRTD"]}, KeyError, "did you mean DRDT\\?"),
    ({"TEMP": np.arange(1e6), "PH2": np.arange(1e6), "RADIUS": np.arange(1e6)}, {},
     ValueError, "too large to hold in memory"),
])
def test_bad_arguments(arrays, kwargs, error, message):
    with pytest.raises(error, match=message):
        dk.sweep(dk.Inputs.example(), **kwargs, **arrays)


# A sweep long enough to be interrupted: two hundred thousand cases, one column kept.
LONG: Dict[str, Any] = dict(TEMP=np.linspace(1500.0, 2500.0, 2000),
                            PH2=np.logspace(-6, -2, 100), columns=["DRDT"])


def test_interpreter_runs_other_threads_while_a_sweep_runs():
    # The sweep releases the interpreter lock: this thread counts while it runs.
    state = dk.Inputs.example()
    done = threading.Event()
    counted = []

    def count():
        n = 0
        while not done.is_set():
            n += 1
        counted.append(n)

    counter = threading.Thread(target=count)
    counter.start()
    try:
        worker = threading.Thread(target=lambda: dk.sweep(state, jobs=2, **LONG))
        worker.start()
        ticks = 0
        while worker.is_alive():
            ticks += 1
            worker.join(0.001)
        worker.join()
    finally:
        done.set()
        counter.join()
    # Held by the sweep, the lock would let this thread wake once, when the sweep is done;
    # on a loaded machine a millisecond's wait can take far longer, so a few wake-ups are
    # the sign, not a count of milliseconds.
    assert ticks > 2 and counted[0] > 1000


def test_ctrl_c_interrupts_a_long_sweep():
    state = dk.Inputs.example()
    timer = threading.Timer(0.05, os.kill, (os.getpid(), signal.SIGINT))
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt) as caught:
            # Large enough that it cannot end before the signal: ten million cases.
            dk.sweep(state, jobs=2, TEMP=np.linspace(1500.0, 2500.0, 10000),
                     PH2=np.logspace(-6, -2, 1000), columns=["DRDT"])
    finally:
        timer.cancel()
    # Raised inside the sweep's call, not after it returned.
    assert caught.traceback[-1].name == "sweep"
