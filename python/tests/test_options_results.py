"""The module's options and results of evolve, evolve_many and ablate, as bound classes with
named fields (_core.EvolveOptions, _core.Stop, _core.EvolveResult ...); and a stop given as
a name and a number, whose number reaches the library as it is, refused by the program's
rules in the program's words for the text the call writes of it."""

import fractions
import os
import pathlib
import subprocess

import numpy as np
import pytest

import dravenkoltar as dk
from dravenkoltar import _core
from conftest import REFERENCE, SOURCE_DIR

EVOLVE_PROGRAM = pathlib.Path(os.environ["DK_EVOLVE_PROGRAM"])
EXAMPLE = SOURCE_DIR / "examples" / "evap_input.dat"
MG = REFERENCE / "reference-h2" / "ablateinputMg.dat"


def test_the_options_defaults_are_the_programs():
    o = _core.EvolveOptions()
    assert (o.stops, o.every, o.points, o.at, o.delta0, o.cooling, o.path, o.path_name,
            o.rtol, o.backward, o.method, o.melt, o.cells, o.profiles) == (
        [], None, None, [], [], None, None, "", None, False, "auto", "well-mixed", None, False)
    a = _core.AblateOptions()
    assert (a.stop, a.cells, a.rtol, a.profiles) == (None, None, None, False)


@pytest.mark.parametrize("field, value", [
    ("every", 600.0), ("points", 8), ("at", ["Mg=0.9,0.7"]), ("delta0", ["D25MG=-0.3"]),
    ("cooling", 100.0), ("path", b"TIME,TEMP\n0,2000\n60,1990\n"), ("path_name", "path"),
    ("rtol", 1e-6), ("backward", True), ("method", "bdf"), ("melt", "diffusion"),
    ("cells", 20), ("profiles", True),
])
def test_each_option_is_a_named_field(field, value):
    o = _core.EvolveOptions()
    setattr(o, field, value)
    assert getattr(o, field) == value and type(getattr(o, field)) is type(value)
    default = getattr(_core.EvolveOptions(), field)
    setattr(o, field, default)
    assert getattr(o, field) == default


def test_a_stop_is_its_text_and_perhaps_its_number():
    text = _core.Stop("Mg=0.1")
    valued = _core.Stop("Mg=0.1", 0.1)
    assert (text.text, text.value) == ("Mg=0.1", None)
    assert (valued.text, valued.value) == ("Mg=0.1", 0.1)
    o = _core.EvolveOptions()
    o.stops = [text, valued]
    assert [(s.text, s.value) for s in o.stops] == [("Mg=0.1", None), ("Mg=0.1", 0.1)]


def test_the_options_show_the_fields_that_differ_from_the_defaults():
    o = _core.EvolveOptions()
    assert repr(o) == "EvolveOptions()"
    o.stops = [_core.Stop("t=60", 60.0), _core.Stop("Mg=0.1")]
    o.every, o.path = 600.0, b"TIME\n"
    assert repr(o) == ("EvolveOptions(stops=[Stop('t=60', value=60.0), Stop('Mg=0.1')], "
                       "every=600.0, path=b'TIME\\n')")
    a = _core.AblateOptions()
    a.cells, a.profiles = 5, True
    assert repr(a) == "AblateOptions(cells=5, profiles=True)"


def test_results_are_made_by_the_module_only():
    for result in (_core.EvolveResult, _core.EvolveManyResult, _core.AblateResult):
        with pytest.raises(TypeError, match="No constructor defined"):
            result()


EVOLVE_STATS = ["steps", "model_evaluations", "jacobian_evaluations", "error_test_failures",
                "nonlinear_failures", "method_changes"]
ABLATE_STATS = ["cells", "steps", "rate_evaluations", "jacobian_evaluations",
                "error_test_failures", "nonlinear_failures"]


def test_a_trajectorys_result_has_its_fields_by_name():
    o = _core.EvolveOptions()
    o.stops = [_core.Stop("t=60", 60.0)]
    o.every = 20.0
    r = _core._evolve(dk.Inputs.example(), o)
    assert r.names == [c.name for c in dk.columns("evolve")][:48]
    assert [a.dtype for a in r.arrays] == [np.float64] * 48
    assert r.arrays[0].tolist() == [0.0, 20.0, 40.0, 60.0]
    assert (r.stopped_by, r.limited, r.warnings, r.not_reached, r.profiles) == (
        "t=60", False, [], [], None)
    assert r.mixing is not None and r.mixing.startswith("at t = 0 s beta Pe of Si is ")
    assert list(r.stats) == EVOLVE_STATS
    assert all(type(v) is int for v in r.stats.values()) and r.stats["steps"] > 0
    # The package's Trajectory holds the same, field by field.
    t = dk.evolve(dk.Inputs.example(), until={"t": 60.0}, every=20.0)
    assert (t.stopped_by, t.limited, t.not_reached, t.stats) == (
        r.stopped_by, r.limited, r.not_reached, r.stats)


def test_a_zoned_melts_result_has_its_profiles():
    o = _core.EvolveOptions()
    o.stops, o.melt, o.cells, o.profiles = [_core.Stop("t=60")], "diffusion", 4, True
    r = _core._evolve(dk.Inputs.example(), o)
    assert len(r.names) == 65 and r.mixing is None
    rows = len(r.arrays[0])
    assert r.profiles is not None
    assert list(r.profiles) == ["R", "WTMGO", "WTSIO2", "WTFEO", "WTNA2O", "WTCAO", "WTAL2O3",
                                "D25MG", "D29SI", "D56FE", "D18O"]
    assert all(p.shape == (rows * 4,) for p in r.profiles.values())


def test_many_runs_result_maps_each_run_to_its_ending():
    o = _core.EvolveOptions()
    o.stops = [_core.Stop("t=1")]
    r = _core._evolve_many(dk.Inputs.example(), ["RADIUS"], [np.array([0.25, 0.0])], True, 1,
                           1, 1, o, None)
    assert r.names[:3] == ["RUN", "TIME", "TEMP"] and r.runs == 2
    assert r.arrays[0].dtype == np.int64 and r.arrays[0].tolist() == [1, 1]
    assert r.stopped_by[1] == "t=1"
    assert r.stopped_by[2].startswith("at the start: line 1, RADIUS: RADIUS = 0 cm")
    assert (r.limited, r.not_reached) == ({1: False, 2: True}, {1: [], 2: []})
    assert len(r.warnings) == 1 and r.warnings[0].startswith("run 1 (RADIUS=0.25): at t = 0 s")
    o.profiles = True
    with pytest.raises(ValueError, match="profiles are evolve's only"):
        _core._evolve_many(dk.Inputs.example(), ["RADIUS"], [np.array([0.25])], True, 1, 1, 1,
                           o, None)


def test_an_ablations_result_has_its_fields_by_name():
    o = _core.AblateOptions()
    o.stop, o.cells, o.profiles = _core.Stop("t=2", 2.0), 10, True
    r = _core._ablate(MG.read_bytes(), "file", None, "", o)
    assert r.names == [c.name for c in dk.columns("ablate")][:7]
    assert (r.stopped_by, r.limited, r.warnings) == ("t=2", False, [])
    assert list(r.stats) == ABLATE_STATS and r.stats["cells"] == 10
    assert r.profiles is not None and list(r.profiles) == ["R", "C"]
    assert r.profiles["C"].shape == (len(r.arrays[0]), 11)


def program_refusal(*until):
    done = subprocess.run([str(EVOLVE_PROGRAM), "--input", str(EXAMPLE), "--output",
                           os.devnull, *(a for u in until for a in ("--until", u))],
                          capture_output=True, text=True)
    assert done.returncode == 2, done.stderr
    return done.stderr.removeprefix("dravenkoltar-evolve: ").removesuffix("\n")


BIG = 10**400  # beyond a double: infinity, as its text reads
BIG_TEXT = "1" + "0" * 400

# (until of evolve, the program's --until that it writes, the message): the message quotes
# the text that the call writes of the number (a whole number as written, another as its
# shortest round-trip text, 200 characters at most) and equals the program's for that text.
REFUSED = [
    ({"Mg": 2}, "Mg=2", "--until 'Mg=2': a fraction remaining must lie between 0 and 1"),
    ({"Mg": 2.0}, "Mg=2.0", "--until 'Mg=2.0': a fraction remaining must lie between 0 and 1"),
    ({"Mg": True}, "Mg=1.0", "--until 'Mg=1.0': a fraction remaining must lie between 0 and 1"),
    ({"Mg": np.int64(3)}, "Mg=3", "--until 'Mg=3': a fraction remaining must lie between 0 and 1"),
    ({"t": float("nan")}, "t=nan", "--until 't=nan': 'nan' is not a finite number"),
    ({"t": -float("inf")}, "t=-inf", "--until 't=-inf': '-inf' is not a finite number"),
    ({"t": BIG}, "t=" + BIG_TEXT,
     "--until 't=" + BIG_TEXT[:198] + "\u2026': '" + BIG_TEXT[:200] + "\u2026' is not a finite "
     "number"),
    ({"t": -0.0}, "t=-0.0", "--until 't=-0.0': the value must be above 0"),
    ({"D25MG": -1000}, "D25MG=-1000",
     "--until 'D25MG=-1000': a delta must be finite and above -1000 permil"),
    ({"Mg=0.5": 1}, "Mg=0.5=1", "--until 'Mg=0.5=1': '0.5=1' is not a finite number"),
    ({"mg": 0.5}, "mg=0.5",
     "--until 'mg=0.5': 'mg' is none of t, r, T, Mg, Si, Fe, Na, Ca, Al, O, D25MG, D29SI, "
     "D56FE, D18O, D26MG, D30SI; did you mean Mg?"),
]


@pytest.mark.parametrize("until, text, message", REFUSED, ids=[r[1][:12] for r in REFUSED])
def test_a_stop_refused_is_refused_in_the_programs_words(until, text, message):
    with pytest.raises(ValueError) as caught:
        dk.evolve(dk.Inputs.example(), until=until)
    assert type(caught.value) is ValueError and str(caught.value) == message
    assert program_refusal(text) == message


# (until, the stop reached as the run names it): the double of the number, every digit of
# it, not that of a shorter text.
REACHED = [
    ({"t": 0.1 + 0.2}, "t=0.30000000000000004"),
    ({"t": np.float32(0.1)}, "t=0.10000000149011612"),
    ({"t": fractions.Fraction(1, 3)}, "t=0.3333333333333333"),
    ({"t": 2**53 + 1, "r": 0.2499}, "r=0.2499"),
    ({"t": 60}, "t=60"),
]


@pytest.mark.parametrize("until, stopped_by", REACHED, ids=[r[1] for r in REACHED])
def test_a_stops_number_is_taken_as_it_is(until, stopped_by):
    t = dk.evolve(dk.Inputs.example(), until=until)
    assert (t.stopped_by, t.limited) == (stopped_by, False)
    if stopped_by.startswith("t="):
        assert t["TIME"][-1] == float(next(iter(until.values())))


@pytest.mark.parametrize("until, message", [
    ({"F": 1}, "--until 'F=1': a fraction remaining must be below 1"),
    ({"t": float("inf")}, "--until 't=inf': the value must be a finite number above 0"),
    ({"t": BIG}, "--until 't=" + BIG_TEXT[:198] + "\u2026': the value must be a finite number "
     "above 0"),
    ({"R": 0.1}, "--until 'R=0.1': a stop is t=SECONDS, r=CM or F=FRACTION"),
    ({"t=5": 1}, "--until 't=5=1': the value must be a finite number above 0"),
])
def test_an_ablations_stop_refused_in_the_programs_words(until, message):
    with pytest.raises(ValueError) as caught:
        dk.ablate(MG, until=until)
    assert str(caught.value) == message


def test_an_ablations_stop_number_is_taken_as_it_is():
    a = dk.ablate(MG, until={"t": 0.1 + 0.2}, cells=10)
    assert a.stopped_by == "t=0.30000000000000004" and a["TIME"][-1] == 0.1 + 0.2
