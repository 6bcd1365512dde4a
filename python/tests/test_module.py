"""The package itself: its version and its public names."""

import re

import dravenkoltar as dk
from conftest import SOURCE_DIR


def test_version_is_the_projects():
    cmake = (SOURCE_DIR / "CMakeLists.txt").read_text()
    assert dk.__version__ == re.search(r"project\(dravenkoltar VERSION ([0-9.]+)", cmake).group(1)


def test_dir_shows_the_public_names_only():
    assert [n for n in dir(dk) if not n.startswith("_")] == sorted(set(dk.__all__) - {"__version__"})
