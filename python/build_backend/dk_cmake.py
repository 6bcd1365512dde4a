"""setuptools's build_ext replaced by the project's CMake build of the module."""

import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension
from setuptools.command.build_ext import build_ext

SOURCE_DIR = pathlib.Path(__file__).resolve().parents[2]
BUILD_BASE = "build-pip"
PROGRAMS = ("dravenkoltar", "dravenkoltar-sweep", "dravenkoltar-evolve", "dravenkoltar-ablate")


def project_version():
    text = (SOURCE_DIR / "CMakeLists.txt").read_text()
    return re.search(r"project\(dravenkoltar VERSION ([0-9.]+)", text).group(1)


def egg_base():
    path = SOURCE_DIR / BUILD_BASE
    path.mkdir(exist_ok=True)
    return os.path.relpath(path)


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    """Configures the project with DRAVENKOLTAR_PYTHON=ON for this interpreter, builds the
    module's target only, and puts the module where setuptools packs it.

    Environment: CMAKE_BUILD_PARALLEL_LEVEL (default: the processors), DK_CMAKE_ARGS
    (further configure arguments, split at blanks), CMAKE (the cmake program).
    """

    def build_extension(self, ext):
        cmake = os.environ.get("CMAKE", "cmake")
        if shutil.which(cmake) is None:
            raise RuntimeError("building dravenkoltar needs CMake 3.25 or later (Debian: cmake)")
        build_dir = SOURCE_DIR / BUILD_BASE / "cmake"
        configure = [cmake, "-S", str(SOURCE_DIR), "-B", str(build_dir),
                     "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTING=OFF",
                     "-DDRAVENKOLTAR_PYTHON=ON", f"-DPython3_EXECUTABLE={sys.executable}"]
        configure += os.environ.get("DK_CMAKE_ARGS", "").split()
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 1)
        subprocess.run(configure, check=True)
        subprocess.run([cmake, "--build", str(build_dir), "--target", "dravenkoltar_python",
                        "-j", jobs], check=True)
        built = sorted((build_dir / "python" / "dravenkoltar").glob("_core*.so"))
        if len(built) != 1:
            raise RuntimeError(f"the CMake build made {len(built)} modules _core*.so, not one")
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], target)
        self.build_programs(cmake, build_dir, jobs, target.parent / "_programs")

    def build_programs(self, cmake, build_dir, jobs, into):
        """The programs of the same build, those that it can make (dravenkoltar-evolve and
        dravenkoltar-ablate need SUNDIALS), into the package: the console commands of
        pyproject.toml run them."""
        targets = subprocess.run([cmake, "--build", str(build_dir), "--target", "help"],
                                 check=True, capture_output=True, text=True).stdout
        names = [n for n in PROGRAMS if re.search(rf"^\.\.\. {re.escape(n)}$", targets, re.M)]
        subprocess.run([cmake, "--build", str(build_dir), "-j", jobs, "--target", *names],
                       check=True)
        into.mkdir(parents=True, exist_ok=True)
        for name in names:
            shutil.copyfile(build_dir / name, into / name)
            os.chmod(into / name, 0o755)
