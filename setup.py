# The setuptools part of `pip install .` (see pyproject.toml): the package in python/ and
# its compiled part, which python/build_backend/dk_cmake.py builds with CMake.
import os
import sys

from setuptools import setup

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "python", "build_backend"))
import dk_cmake  # noqa: E402

setup(
    version=dk_cmake.project_version(),
    ext_modules=[dk_cmake.CMakeExtension("dravenkoltar._core")],
    cmdclass={"build_ext": dk_cmake.CMakeBuild},
    # Everything setuptools writes goes under build-pip/ (git-ignored), none of it beside
    # the sources.
    options={"build": {"build_base": dk_cmake.BUILD_BASE},
             "egg_info": {"egg_base": dk_cmake.egg_base()}},
)
