"""fit() and sample(): the conditions of a synthetic residue made by a forward run are
found again, the fit's covariance and the posterior's width agree with the linearised
problem's, computed here from central differences of evolve(); bad names and bounds are
refused naming them; backward runs of many starts equal those of one."""
from typing import Any, Callable, Tuple

import numpy as np
import pytest

import dravenkoltar as dk
from conftest import assert_same_array_bits

RTOL = 1e-10
TEMP, DURATION = 1950.0, 6000.0
COLUMNS = ["D25MG", "D29SI", "WTMGO", "WTSIO2", "WTNA2O", "WTFEO"]
SIGMA = 0.01


def last_row(state, t, columns):
    traj = dk.evolve(state, until={"t": t}, rtol=RTOL)
    return np.array([traj[c][-1] for c in columns])


def linearised_covariance(state, temp, t, columns, sigma, h_temp=0.05, h_t=0.5):
    """(JᵀJ)⁻¹ of the σ-scaled columns against (TEMP, t), J by central differences."""
    J = np.empty((len(columns), 2))
    J[:, 0] = (last_row(state.replace(TEMP=temp + h_temp), t, columns) -
               last_row(state.replace(TEMP=temp - h_temp), t, columns)) / (2 * h_temp)
    J[:, 1] = (last_row(state.replace(TEMP=temp), t + h_t, columns) -
               last_row(state.replace(TEMP=temp), t - h_t, columns)) / (2 * h_t)
    J /= sigma
    return np.linalg.inv(J.T @ J)


@pytest.fixture(scope="module")
def residue():
    """The example evaporated at TEMP for DURATION s: its columns, noise-free."""
    return dict(zip(COLUMNS, last_row(dk.Inputs.example().replace(TEMP=TEMP), DURATION,
                                      COLUMNS)))


def test_a_fit_finds_the_temperature_and_time_of_a_synthetic_residue(residue):
    state = dk.Inputs.example()
    r = dk.fit(state, free={"TEMP": (1800, 2200), "t": (1000, 20000)},
               targets={c: (v, SIGMA) for c, v in residue.items()},
               start={"TEMP": 2000.0, "t": 8000.0}, jobs=2)
    assert r.success and r.ok and r.problems == []
    assert r.names == ["TEMP", "t"]
    for name, truth in [("TEMP", TEMP), ("t", DURATION)]:
        assert abs(r.values[name] - truth) <= 1e-4 * truth
        assert abs(r.values[name] - truth) <= r.sigma[name]
    assert r.chi2 < 1e-6
    assert set(r.residuals) == set(COLUMNS)
    cov = linearised_covariance(state, TEMP, DURATION, COLUMNS, SIGMA)
    np.testing.assert_allclose(r.covariance, cov, rtol=0.01)
    np.testing.assert_allclose(np.diag(r.correlation), 1.0)
    assert r.correlation[0, 1] == pytest.approx(cov[0, 1] / np.sqrt(cov[0, 0] * cov[1, 1]),
                                                rel=0.01)
    assert r.trajectories > 0


def test_a_start_delta_and_the_duration_free_together():
    # The residue's D25MG relative to a reference 0.4 permil below the start: the start's
    # delta0 shifts it by (1 + 0.4e-3) at every time, which the fit must find with t.
    state = dk.Inputs.example()
    traj = dk.evolve(state, until={"t": 3000.0}, delta0={"D25MG": 0.4}, rtol=RTOL)
    # F_MG falls with time (WTMGO does not: it rises while SiO2 and Na2O leave faster).
    targets = {"D25MG": (traj["D25MG"][-1], 0.01), "F_MG": (traj["F_MG"][-1], 1e-4)}
    r = dk.fit(state, free={"t": (500, 10000), "delta0:D25MG": (-2, 2)}, targets=targets,
               start={"t": 2000.0, "delta0:D25MG": 0.0}, jobs=2)
    assert r.values["t"] == pytest.approx(3000.0, rel=1e-4)
    assert r.values["delta0:D25MG"] == pytest.approx(0.4, abs=1e-4)


def test_the_posterior_of_one_parameter_is_the_linearised_gaussian():
    state = dk.Inputs.example().replace(TEMP=TEMP)
    # σ small enough that D25MG is linear in TEMP across the posterior: the exact
    # posterior's mean lies 0.16 of its width below TEMP at σ = 0.002 permil, and that
    # shift scales with σ.
    t, sigma = 2000.0, 0.0002
    d25 = last_row(state, t, ["D25MG"])[0]
    h = 0.05
    slope = (last_row(state.replace(TEMP=TEMP + h), t, ["D25MG"])[0] -
             last_row(state.replace(TEMP=TEMP - h), t, ["D25MG"])[0]) / (2 * h)
    width = sigma / abs(slope)  # the Gaussian's σ of TEMP, K
    r = dk.sample(state, free={"TEMP": (TEMP - 10 * width, TEMP + 10 * width)},
                  targets={"D25MG": (d25, sigma)}, until={"t": t}, walkers=32, steps=300,
                  seed=7, jobs=2)
    x = r.samples[:, 0]
    assert r.chain.shape == (300, 32, 1)
    assert x.size == 32 * (300 - 75)
    assert abs(x.mean() - TEMP) < 0.1 * width
    assert abs(x.std() / width - 1) < 0.1
    s = r.summary["TEMP"]
    assert s["p16"] < s["median"] < s["p84"]
    assert 0.2 < r.acceptance_fraction.mean() < 0.95
    assert r.autocorr.shape == (1,) and r.autocorr[0] > 0
    # A generation is two batches of half the walkers, after one of every walker; a
    # proposal outside the prior runs no trajectory.
    assert 0.9 * 32 * 301 < r.trajectories <= 32 * 301
    again = dk.sample(state, free={"TEMP": (TEMP - 10 * width, TEMP + 10 * width)},
                      targets={"D25MG": (d25, sigma)}, until={"t": t}, walkers=8, steps=5,
                      seed=7)
    same = dk.sample(state, free={"TEMP": (TEMP - 10 * width, TEMP + 10 * width)},
                     targets={"D25MG": (d25, sigma)}, until={"t": t}, walkers=8, steps=5,
                     seed=7)
    assert_same_array_bits(again.chain.ravel(), same.chain.ravel(), "chain")


REFUSED = [
    ("a target that is no column", dict(free={"TEMP": (1800, 2200)},
                                        targets={"D25Mg": (1.0, 0.1)}, until={"t": 10}),
     r"'D25Mg' is no column of a trajectory \(did you mean D25MG\?\)"),
    ("a bound outside the model's limits", dict(free={"TEMP": (0, 2200)},
                                               targets={"D25MG": (1.0, 0.1)}, until={"t": 10}),
     r"free\['TEMP'\]: the bound 0.0 is outside the model's limits: .*TEMP"),
    ("a PH2 bound above PTOTAL", dict(free={"PH2": (1e-6, 10, "log")},
                                     targets={"D25MG": (1.0, 0.1)}, until={"t": 10}),
     r"free\['PH2'\]: the bound 10.0 is outside the model's limits: .*PH2"),
    ("the duration free and a stop", dict(free={"t": (1, 10)}, targets={"D25MG": (1.0, 0.1)},
                                          until={"Mg": 0.5}),
     r"with 't' free the trajectory's duration is its only stop"),
    ("a start delta that is none", dict(free={"delta0:D26MG": (-1, 1)},
                                        targets={"D25MG": (1.0, 0.1)}, until={"t": 10}),
     r"a start δ is one of delta0:D25MG"),
]


@pytest.mark.parametrize("what,kwargs,message", REFUSED, ids=[c[0] for c in REFUSED])
def test_bad_names_and_bounds_are_refused_naming_them(what, kwargs, message):
    methods: Tuple[Callable[..., Any], ...] = (dk.fit, dk.sample)
    for method in methods:
        with pytest.raises(ValueError, match=message):
            method(dk.Inputs.example(), **kwargs)
    with pytest.raises(KeyError, match="TMEP"):
        dk.fit(dk.Inputs.example(), free={"TMEP": (1, 2)}, targets={"D25MG": (1.0, 0.1)},
               until={"t": 10})


def test_backward_runs_of_many_starts_equal_those_of_one_and_need_mgo():
    state = dk.Inputs.example()
    temps = [1990.0, 2010.0]
    many = dk.evolve_many(state, TEMP=temps, backward=True, until={"Mg": 1.05}, every=300.0,
                          progress=False)
    for run, temp in enumerate(temps, start=1):
        one = dk.evolve(state.replace(TEMP=temp), backward=True, until={"Mg": 1.05},
                        every=300.0)
        rows = many["RUN"] == run
        assert one["TIME"][-1] < 0
        for name in one:
            assert_same_array_bits(many[name][rows], one[name], name)
    none = dk.evolve(state.replace(WTMGO=0.0), backward=True, until={"Mg": 2})
    assert none.limited
    assert "WTMGO" in none.stopped_by and "cannot bring back MgO" in none.stopped_by
