"""The programs of the module's own build: dk.program finds them (in a pip install, the
package's copies, run by the console commands on the environment's bin/; in a CMake build
tree, the programs beside python/), and they are of the module's version."""

import os
import pathlib
import subprocess
import sysconfig

import pytest

import dravenkoltar as dk

INSTALLED = (pathlib.Path(dk.__file__).parent / "_programs").is_dir()
# A build without SUNDIALS has neither the time integrator nor its two programs.
WITH_INTEGRATOR = hasattr(dk._core, "_evolve_many")


@pytest.mark.parametrize("name", dk._programs.PROGRAMS)
def test_each_program_is_of_the_modules_version(name):
    if name in ("dravenkoltar-evolve", "dravenkoltar-ablate") and not WITH_INTEGRATOR:
        with pytest.raises(FileNotFoundError, match="need SUNDIALS"):
            dk.program(name)
        return
    path = dk.program(name)
    done = subprocess.run([str(path), "--version"], capture_output=True, text=True, check=False)
    assert done.returncode == 0, done.stderr
    assert done.stdout.startswith(f"{name} {dk.__version__}"), done.stdout
    if INSTALLED:
        # The console command of that name runs the same program.
        command = pathlib.Path(sysconfig.get_path("scripts")) / name
        assert os.access(command, os.X_OK), command
        via = subprocess.run([str(command), "--version"], capture_output=True, text=True,
                             check=False)
        assert (via.returncode, via.stdout) == (0, done.stdout)


def test_an_unknown_program_is_named():
    with pytest.raises(ValueError, match="no program 'dravenkoltar-fit': the programs are "
                                         "dravenkoltar, dravenkoltar-sweep, "):
        dk.program("dravenkoltar-fit")
