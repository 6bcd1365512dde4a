"""What fit() and sample() say of a result they cannot vouch for (a parameter at a bound,
chi2/dof above 4, SciPy not converged), and the options they refuse, in their own words,
before any trajectory runs."""
import types
import warnings
from typing import Any, Callable, Dict, List, Tuple, Type

import pytest

import dravenkoltar as dk
from conftest import SOURCE_DIR
from dravenkoltar import _inverse

CAI = dk.Inputs.read(str(SOURCE_DIR / "examples" / "validation" / "cai-1873K.dat"))
BOUND = "(within 0.001 of the range's width): the best value may lie beyond it; widen the " \
        "bounds or check the targets"
MISS = "the model does not reproduce the targets within their 1σ"


def fit_problems(**kwargs):
    """The fit, and the texts of the warnings it gave (not the trajectories' own)."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        r = dk.fit(CAI, **kwargs)
    return r, [str(w.message) for w in caught if str(w.message).startswith("fit: ")]


def test_a_temperature_pushed_to_its_lower_bound_is_no_success():
    # δ25Mg only grows as Mg evaporates: -2 ± 0.1 ‰ is out of reach at every TEMP, chi2
    # at least 400, and the coldest TEMP comes closest.
    r, warned = fit_problems(free={"TEMP": (1600, 2100)}, until={"t": 400.0},
                             targets={"D25MG": (-2.0, 0.1), "WTMGO": (13.5, 0.2)})
    temp = r.values["TEMP"]
    assert 1600 <= temp <= 1600 + 1e-3 * 500 and r.chi2 >= 400 and r.dof == 1
    assert r.ok is False
    assert r.problems == warned == [
        f"fit: TEMP = {temp:.9g} lies at its lower bound 1600 {BOUND}",
        f"fit: chi2 = {r.chi2:.6g} for 2 targets and 1 free parameter: chi2/dof = "
        f"{r.chi2:.3g} is above 4: {MISS}"]
    assert repr(r).splitlines()[-2:] == [f"  warning: {p}" for p in r.problems]


def test_a_duration_pushed_to_its_upper_bound_is_no_success():
    # The residue of 3000 s, fitted with at most 2000 s: δ25Mg grows with time, so the fit
    # ends at 2000 s, and the gap in δ25Mg alone bounds chi2 from below.
    far = dk.evolve(CAI, until={"t": 3000.0}, rtol=1e-10)
    near = dk.evolve(CAI, until={"t": 2000.0}, rtol=1e-10)
    targets = {c: (far[c][-1], s) for c, s in [("D25MG", 0.1), ("WTMGO", 0.2)]}
    r, warned = fit_problems(free={"t": (10, 2000)}, targets=targets)
    assert 2000 - 1e-3 * 1990 <= r.values["t"] <= 2000
    assert r.chi2 >= ((far["D25MG"][-1] - near["D25MG"][-1]) / 0.1) ** 2 * 0.99
    assert not r.ok and r.problems == warned
    assert warned[0] == f"fit: t = {r.values['t']:.9g} lies at its upper bound 2000 {BOUND}"


def result(values, chi2, targets, message="done"):
    return types.SimpleNamespace(names=list(values), values=values, chi2=chi2,
                                 residuals=dict.fromkeys(range(targets)), message=message)


TEMP = _inverse._Free("TEMP", 1700.0, 2100.0, False)
PH2 = _inverse._Free("PH2", 1e-6, 1e-2, True)
RULES = [
    # The margin is 1e-3 of the width in the fitted coordinate: 0.4 K of TEMP; 0.004 in
    # log10 PH2, which 0.00999 is within (log10 gives -2.000434) and 0.0099 not (-2.00436).
    ("inside", [TEMP], {"TEMP": 1700.5}, 3.9, 2, 1, []),
    ("at the lower bound", [TEMP], {"TEMP": 1700.39}, 0.0, 2, 1,
     [f"fit: TEMP = 1700.39 lies at its lower bound 1700 {BOUND}"]),
    ("a log bound, in log10", [PH2], {"PH2": 0.00999}, 0.0, 2, 1,
     [f"fit: PH2 = 0.00999 lies at its upper bound 0.01 {BOUND}"]),
    ("near a log bound, not within", [PH2], {"PH2": 0.0099}, 0.0, 2, 1, []),
    ("chi2/dof above 4", [TEMP], {"TEMP": 1800.0}, 12.1, 4, 1,
     [f"fit: chi2 = 12.1 for 4 targets and 1 free parameter: chi2/dof = 4.03 is above 4: "
      f"{MISS}"]),
    ("no degree of freedom: chi2 itself", [TEMP, PH2], {"TEMP": 1800.0, "PH2": 1e-4}, 4.5, 2,
     1, [f"fit: chi2 = 4.5 for 2 targets and 2 free parameters: with no degree of freedom "
         f"left chi2 itself is above 4: {MISS}"]),
    ("SciPy not converged", [TEMP], {"TEMP": 1800.0}, 0.0, 2, 0,
     ["fit: SciPy's least_squares did not converge (status 0): done"]),
]


@pytest.mark.parametrize("what,frees,values,chi2,targets,status,expected", RULES,
                         ids=[c[0] for c in RULES])
def test_the_rules_of_a_doubtful_fit(what, frees, values, chi2, targets, status, expected):
    assert _inverse._fit_problems(frees, result(values, chi2, targets), status) == expected


def test_a_posterior_that_cannot_meet_its_targets_says_so():
    with pytest.warns(UserWarning) as caught:
        post = dk.sample(CAI, {"TEMP": (1600.0, 1700.0)}, {"D25MG": (-2.0, 0.1)},
                         until={"t": 400.0}, walkers=4, steps=6, seed=1)
    assert not post.ok and len(post.problems) == 1
    assert post.problems[0].startswith("sample: the most probable sample's chi2 = ")
    assert post.problems[0].endswith(" for 1 target and 1 free parameter: with no degree "
                                     f"of freedom left chi2 itself is above 4: {MISS}")
    assert post.problems[0] in [str(w.message) for w in caught]
    assert repr(post).splitlines()[-1] == "warning: " + post.problems[0]


@pytest.mark.parametrize("vectorize", [True, False])
@pytest.mark.parametrize("error", [KeyboardInterrupt, ZeroDivisionError])
def test_an_interrupt_in_sample_is_raised_without_emcee_s_report(capsys, vectorize, error):
    calls = []

    def priors(values):  # Ctrl-C (or a prior's error) in the middle of the chain
        calls.append(values)
        if len(calls) == 6:
            raise error("stop")
        return 0.0

    with pytest.raises(error, match="^stop$"):
        dk.sample(CAI, {"TEMP": (1800.0, 1900.0)}, {"D25MG": (4.4, 0.1)}, until={"t": 400.0},
                  walkers=4, steps=50, seed=1, priors=priors, vectorize=vectorize)
    assert len(calls) == 6  # nothing runs after it
    out = capsys.readouterr()
    assert "emcee" not in out.out + out.err


def test_row_without_a_stop_says_that_row_is_no_stop():
    with pytest.raises(ValueError) as e:
        dk.fit(CAI, free={"TEMP": (1800, 1900)}, targets={"D25MG": (8.0, 0.1)}, row="Mg=0.6")
    assert str(e.value) == (
        "row='Mg=0.6' picks the row that the targets are read at, but it does not end the "
        "trajectory: a stop at or past that row is needed too, until= (the same, "
        "until='Mg=0.6', ends the run there) or 't' among the free names")


FIT = dict(free={"TEMP": (1800, 1900)}, targets={"D25MG": (4.4, 0.1)}, until={"t": 400.0})
BAD_OPTIONS: List[Tuple[Callable[..., Any], Dict[str, Any], Type[Exception], str]] = [
    (dk.fit, dict(step=10.0), ValueError, "step must lie between 0 and 1 (the Jacobian's "
     "relative step: a parameter moves by step times itself), not 10.0"),
    (dk.fit, dict(step=0), ValueError, "step must lie between 0 and 1 (the Jacobian's "
     "relative step: a parameter moves by step times itself), not 0.0"),
    (dk.fit, dict(step="1e-5"), TypeError, "step must be a number, not str"),
    (dk.fit, dict(step=True), TypeError, "step must be a number, not bool"),
    (dk.fit, dict(jobs=0), ValueError, "jobs must be from 1 to 4096, not 0"),
    (dk.sample, dict(jobs=5000), ValueError, "jobs must be from 1 to 4096, not 5000"),
    (dk.fit, dict(jobs=2.0), TypeError, "jobs must be a whole number or None"),
    (dk.sample, dict(jobs=True), TypeError, "jobs must be a whole number or None"),
    (dk.fit, dict(free={"TEMP": ("1800", 1900)}), TypeError,
     "free['TEMP']: the bounds must be numbers, not str"),
    (dk.sample, dict(free={"TEMP": (1800, True)}), TypeError,
     "free['TEMP']: the bounds must be numbers, not bool"),
    (dk.fit, dict(targets={"D25MG": ("4.4", 0.1)}), TypeError,
     "targets['D25MG']: the value and 1σ must be numbers, not str"),
    (dk.fit, dict(targets={"D25MG": (4.4, 0.1, 1.0)}), ValueError,
     "targets['D25MG']: needs (VALUE, SIGMA), not (4.4, 0.1, 1.0)"),
    (dk.fit, dict(start={"TEMP": "1850"}), TypeError, "start['TEMP'] must be a number, not str"),
    (dk.fit, dict(row="Mg"), ValueError, "row='Mg': needs a fraction or a δ and its value, "
     "such as 'Mg=0.6' or 'D25MG=5'"),
    (dk.sample, dict(steps=0), ValueError, "steps must be at least 1, not 0"),
    (dk.sample, dict(steps=-5), ValueError, "steps must be at least 1, not -5"),
    (dk.sample, dict(steps=10.0), TypeError, "steps must be a whole number, not float"),
    (dk.sample, dict(steps=10, burn=12), ValueError,
     "burn must be from 0 to 9 (steps - 1: the samples keep the steps after it), not 12"),
    (dk.sample, dict(steps=10, burn=10), ValueError,
     "burn must be from 0 to 9 (steps - 1: the samples keep the steps after it), not 10"),
    (dk.sample, dict(burn=-1), ValueError,
     "burn must be from 0 to 499 (steps - 1: the samples keep the steps after it), not -1"),
    (dk.sample, dict(walkers="32"), TypeError, "walkers must be a whole number, not str"),
    (dk.sample, dict(vectorize=1), TypeError, "vectorize must be True or False"),
]


@pytest.mark.parametrize("method,options,error,message", BAD_OPTIONS,
                         ids=[f"{c[0].__name__}-{next(iter(c[1]))}" for c in BAD_OPTIONS])
def test_bad_options_are_refused_before_any_trajectory(monkeypatch, method, options, error,
                                                       message):
    def no_trajectory(*args, **kwargs):
        raise AssertionError("a trajectory ran before the options were checked")

    monkeypatch.setattr(dk, "evolve_many", no_trajectory)
    with pytest.raises(error) as e:
        method(CAI, **{**FIT, **options})
    assert str(e.value) == message
