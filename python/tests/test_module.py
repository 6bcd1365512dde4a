"""The package itself: its version and its public names."""

import re
import subprocess
import sys

import pytest

import dravenkoltar as dk
from conftest import SOURCE_DIR


def test_version_is_the_projects():
    cmake = (SOURCE_DIR / "CMakeLists.txt").read_text()
    version = re.search(r"project\(dravenkoltar VERSION ([0-9.]+)", cmake)
    assert version is not None and dk.__version__ == version.group(1)


def test_dir_shows_the_public_names_only():
    assert [n for n in dir(dk) if not n.startswith("_")] == sorted(set(dk.__all__) - {"__version__"})


def test_pip_backend_without_wheel_names_debians_interpreter(tmp_path):
    # An interpreter whose setuptools has no bdist_wheel (no wheel package): the hook says
    # how to make the environment instead of "invalid command 'bdist_wheel'".
    script = ("import sys\n"
              "for m in ('wheel', 'wheel.bdist_wheel', 'setuptools.command.bdist_wheel'):\n"
              "    sys.modules[m] = None\n"
              f"sys.path.insert(0, {str(SOURCE_DIR / 'python' / 'build_backend')!r})\n"
              "import dk_backend\n"
              f"dk_backend.build_wheel({str(tmp_path)!r})\n")
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                          cwd=SOURCE_DIR)
    assert done.returncode != 0
    assert "RuntimeError: dravenkoltar: the interpreter" in done.stderr
    assert "/usr/bin/python3 -m venv --system-site-packages ENV" in done.stderr


def test_the_atomic_masses_are_those_of_the_validation_page():
    # docs/validation.md: 24Mg 23.98504170, ..., 16O 15.99491462 u.
    assert dict(dk.ATOMIC_MASSES) == {
        "24Mg": 23.98504170, "25Mg": 24.98583696, "26Mg": 25.98259297,
        "28Si": 27.97692653, "29Si": 28.97649466, "30Si": 29.97377014, "16O": 15.99491462}
    with pytest.raises(TypeError):
        dk.ATOMIC_MASSES["24Mg"] = 24.0  # type: ignore[index]  # read-only, as tested
