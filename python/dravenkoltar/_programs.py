"""The command-line programs of the same build as the module: ``dravenkoltar``,
``dravenkoltar-sweep``, ``dravenkoltar-evolve`` and ``dravenkoltar-ablate``.

``pip install .`` puts the programs built with the module in the package (``_programs/``)
and a command of each name on the environment's ``bin/`` that runs them; in a CMake build
tree the module finds them beside ``python/``, where CMake builds them. So
``program("dravenkoltar-evolve")`` is always the program of the module's own version."""

import os
import pathlib
import sys

PROGRAMS = ("dravenkoltar", "dravenkoltar-sweep", "dravenkoltar-evolve", "dravenkoltar-ablate")

_PACKAGE = pathlib.Path(__file__).resolve().parent


def program(name):
    """The path of the program ``name`` of this build (one of PROGRAMS).

    FileNotFoundError where the build has none of that name: dravenkoltar-evolve and
    dravenkoltar-ablate need SUNDIALS (libsundials-dev) when the module is built."""
    if name not in PROGRAMS:
        raise ValueError(f"no program {name!r}: the programs are {', '.join(PROGRAMS)}")
    for where in (_PACKAGE / "_programs", _PACKAGE.parent.parent):
        path = where / name
        if path.is_file() and os.access(path, os.X_OK):
            return path
    raise FileNotFoundError(f"{name} was not built with this module (dravenkoltar-evolve and "
                            "dravenkoltar-ablate need SUNDIALS: Debian libsundials-dev)")


def _run(name):
    """The console command: the program itself in this process, its arguments, standard
    streams and exit status its own."""
    try:
        path = program(name)
    except FileNotFoundError as e:
        sys.stderr.write(f"{name}: {e}\n")
        sys.exit(127)
    os.execv(path, [name, *sys.argv[1:]])


def dravenkoltar():
    _run("dravenkoltar")


def dravenkoltar_sweep():
    _run("dravenkoltar-sweep")


def dravenkoltar_evolve():
    _run("dravenkoltar-evolve")


def dravenkoltar_ablate():
    _run("dravenkoltar-ablate")
