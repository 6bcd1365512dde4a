"""A build without the evolve layer (no SUNDIALS): evolve(), evolve_many() and
columns("evolve") say that the build has no time integrator. CTest runs this file only in such a build."""

import pytest

import dravenkoltar as dk
from dravenkoltar import _core


def test_without_the_integrator_evolve_says_so():
    assert not hasattr(_core, "_evolve")
    with pytest.raises(NotImplementedError, match="no time integrator"):
        dk.evolve(dk.Inputs.example(), until={"t": 3600.0})
    with pytest.raises(NotImplementedError, match="no time integrator"):
        dk.evolve_many(dk.Inputs.example(), TEMP=[2000.0], until={"t": 3600.0})
    with pytest.raises(NotImplementedError, match="no time integrator"):
        dk.columns("evolve")
    assert len(dk.columns()) == 121
