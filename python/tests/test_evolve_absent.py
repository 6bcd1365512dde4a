"""A build without the evolve and ablate layers (no SUNDIALS): evolve(), evolve_many(),
ablate() and their columns() say that the build has no time integrator. CTest runs this file
only in such a build."""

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
    assert not hasattr(_core, "_ablate")
    with pytest.raises(NotImplementedError, match="no time integrator"):
        dk.ablate({"D": 1.0})
    with pytest.raises(NotImplementedError, match="no time integrator"):
        dk.columns("ablate")
    assert len(dk.columns()) == 121
