"""evolve(): until the time integrator is part of the build, a clear NotImplementedError."""

import pytest

import dravenkoltar as dk
from dravenkoltar import _core


def test_evolve_without_the_integrator_says_so():
    assert not hasattr(_core, "_evolve")
    with pytest.raises(NotImplementedError, match="no time integrator"):
        dk.evolve(dk.Inputs.example(), until={"t": 3600.0})
