"""The in-tree PEP 517 backend of `pip install .`: setuptools's own hooks.

Debian 12 has no scikit-build-core and these machines reach no package index, so a
backend that pip would have to download cannot be used; setuptools (python3-setuptools)
is there. What makes it build this project is in setup.py: its build_ext is replaced by
one that runs the project's own CMake build of the module (dk_cmake.py). pip is run with
--no-build-isolation, so that the build sees the interpreter's own setuptools, wheel,
pybind11 and numpy instead of asking an index for them.

An interpreter without the wheel package (a virtual environment made from another
interpreter, or without --system-site-packages) would fail with setuptools's "invalid
command 'bdist_wheel'"; the hooks that build a wheel say what to do instead.
"""

import importlib.util as _importlib_util
import sys as _sys

from setuptools import build_meta as _build_meta
from setuptools.build_meta import *  # noqa: F401,F403  (the PEP 517 hooks)


def _require_bdist_wheel():
    for module in ("setuptools.command.bdist_wheel", "wheel.bdist_wheel"):
        try:
            if _importlib_util.find_spec(module) is not None:
                return
        except (ImportError, ValueError, AttributeError):
            pass
    raise RuntimeError(
        f"dravenkoltar: the interpreter {_sys.executable} cannot build a wheel (setuptools "
        "has no bdist_wheel command: the wheel package is missing). Make the virtual "
        "environment from Debian's interpreter with its packages and install without build "
        "isolation: /usr/bin/python3 -m venv --system-site-packages ENV, then "
        "ENV/bin/python -m pip install --no-build-isolation . (Debian: python3-wheel, "
        "python3-setuptools; see docs/python.md)")


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    _require_bdist_wheel()
    return _build_meta.build_wheel(wheel_directory, config_settings, metadata_directory)


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    _require_bdist_wheel()
    return _build_meta.prepare_metadata_for_build_wheel(metadata_directory, config_settings)


if hasattr(_build_meta, "build_editable"):
    def build_editable(wheel_directory, config_settings=None, metadata_directory=None):
        _require_bdist_wheel()
        return _build_meta.build_editable(wheel_directory, config_settings, metadata_directory)
