"""The in-tree PEP 517 backend of `pip install .`: setuptools's own hooks.

Debian 12 has no scikit-build-core and these machines reach no package index, so a
backend that pip would have to download cannot be used; setuptools (python3-setuptools)
is there. What makes it build this project is in setup.py: its build_ext is replaced by
one that runs the project's own CMake build of the module (dk_cmake.py). pip is run with
--no-build-isolation, so that the build sees the interpreter's own setuptools, wheel,
pybind11 and numpy instead of asking an index for them.
"""

from setuptools.build_meta import *  # noqa: F401,F403  (the PEP 517 hooks)
