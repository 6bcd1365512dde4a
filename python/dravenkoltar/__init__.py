"""dravenkoltar: evaporation of a molten silicate sphere, from Python.

Every number comes from the C++ library of the programs ``dravenkoltar`` and
``dravenkoltar-sweep``: the same reader, the same evaluation, the same tables.

    >>> import dravenkoltar as dk
    >>> state = dk.Inputs.example()
    >>> rec = dk.compute(state, TEMP=1800.0)
    >>> rec["DRDT"]                                           # doctest: +SKIP
    >>> table = dk.sweep(state, TEMP=[1800.0, 2000.0], PH2=[1e-6, 1e-4])
    >>> table.to_pandas()                                     # doctest: +SKIP

See docs/python.md.
"""

from collections import namedtuple
from collections.abc import Mapping
import os

import numpy as _np

from . import _core
from ._core import InputError, Inputs, Record

__all__ = [
    "Column",
    "InputError",
    "Inputs",
    "Record",
    "RunResult",
    "SweepResult",
    "Trajectory",
    "columns",
    "compute",
    "concat",
    "evolve",
    "run",
    "sweep",
]

Mapping.register(Record)


def compute(inputs, **overrides):
    """The complete run record of a state: a read-only mapping of names to floats.

    ``overrides`` replace input fields, as ``inputs.replace(**overrides)`` would. The
    values are bit for bit those that ``dravenkoltar`` computes for an input file with
    these fields (``inputs.write(path)`` writes one).
    """
    return _core.compute(inputs, **overrides)


class SweepResult(dict):
    """The columns of a sweep, in the order of ``dravenkoltar-sweep``'s table: ``CASE``
    (int64, from 1, counted over the whole sweep), the varied fields that are not result
    columns, then the result columns (float64); a varied field that is a result column
    (TEMP, PH2 ...) is that column, which holds the case's values.

    ``cases`` is the number of cases of the whole sweep (of all its shards).
    """

    cases = 0

    def to_pandas(self):
        """The columns as a pandas.DataFrame (pandas must be importable)."""
        import pandas

        return pandas.DataFrame(dict(self), copy=False)


def sweep(inputs, grid=True, jobs=None, shard=None, columns=None, **arrays):
    """Evaluates many states that differ from ``inputs`` in a few fields.

    Each keyword is an input field and a 1-D array of finite values. ``grid=True`` forms
    their Cartesian product, the last keyword varying fastest (as the last ``--set`` of
    ``dravenkoltar-sweep``); ``grid=False`` zips arrays of one length. ``jobs`` worker
    threads (default: the hardware threads) run with the interpreter lock released; the
    result is the same for any number. ``shard=(K, N)`` evaluates only the K-th of N
    contiguous blocks of the cases (``--shard K/N``), with ``CASE`` counted over the whole
    sweep, so that ``concat`` of all N blocks is the whole sweep. ``columns`` keeps only
    the named result columns and the varied fields (the memory of the others is not
    spent).

    Returns a SweepResult: a dict of NumPy arrays, every value equal to that of the
    sweep program's CSV table for the same cases, bit for bit.
    """
    if not arrays:
        raise ValueError("an empty sweep: give at least one field and its values, "
                         "such as sweep(inputs, TEMP=[1800.0, 2000.0])")
    if not isinstance(grid, bool):
        raise TypeError("grid must be True or False")
    if shard is None:
        shard = (1, 1)
    try:
        k, n = (int(x) for x in shard)
    except (TypeError, ValueError):
        raise ValueError(f"shard must be a pair (K, N) of whole numbers, not {shard!r}") from None
    if columns is not None:
        if isinstance(columns, str):
            columns = [columns]
        columns = [str(c) for c in columns]
    names = list(arrays)
    values = [_as_values(name, a) for name, a in arrays.items()]
    if k < 1 or n < 1:
        raise ValueError(f"shard needs 1 <= K <= N, not {shard!r}")
    out_names, out_arrays, total = _core._sweep(
        inputs, names, values, grid, jobs, k, n, columns)
    result = SweepResult(zip(out_names, out_arrays))
    result.cases = total
    return result


def _as_values(name, a):
    try:
        v = _np.asarray(a, dtype=_np.float64)
    except (TypeError, ValueError) as e:
        raise ValueError(f"the values of {name} are not an array of numbers: {e}") from None
    return v


def concat(results):
    """The blocks of a sharded sweep, joined in the order given (block 1 first)."""
    results = list(results)
    if not results:
        raise ValueError("concat needs at least one sweep result")
    keys = list(results[0])
    for r in results[1:]:
        if list(r) != keys:
            raise ValueError("the sweep results to join have different columns")
    out = SweepResult((k, _np.concatenate([r[k] for r in results])) for k in keys)
    out.cases = results[0].cases
    return out


Column = namedtuple("Column", "name unit meaning role line")
Column.__doc__ = """A column of a sweep's table: its name, unit ("1" for a pure number, "-"
for CASE) and one-line meaning; ``role`` is "case", "varied" (an input field that has a
column only when it is varied) or "result" (in every table; an input field among them
holds the case's value when it is varied); ``line`` is the input file's line of an input
field, else 0."""


def columns():
    """Every column that a sweep's table can have, in table order, with its unit and
    meaning: the list that ``dravenkoltar-sweep --columns`` prints, from the same tables."""
    return [Column(*c) for c in _core._columns()]


RunResult = namedtuple("RunResult", "status console stderr")
RunResult.__doc__ = """The end of a program run: exit status (0 complete, 1 input file
missing, 255 input/output failure), the console text and the text on standard error."""


def run(directory):
    """Runs the whole program in ``directory``: reads its evap_input.dat and writes the
    console report, evap_output.dat and the eleven ablateinput*.dat files there, exactly
    as ``dravenkoltar`` run in that directory does. The interpreter's working directory
    does not change (the run happens in a child process)."""
    status, console, stderr = _core._run(os.fspath(directory))
    return RunResult(status, console.decode("latin-1"), stderr.decode("latin-1"))


class Trajectory(dict):
    """The rows of a trajectory: a dict of NumPy arrays under the column names of
    ``dravenkoltar-evolve``. ``stopped_by`` names the stop that ended it; ``limited`` is
    True when the model left its limits (then ``stopped_by`` gives the reason)."""

    stopped_by = None
    limited = False

    def to_pandas(self):
        import pandas

        return pandas.DataFrame(dict(self), copy=False)


def evolve(inputs, until=None, every=None, points=None, at=None, cooling=None, path=None,
           rtol=None):
    """The droplet through time, as ``dravenkoltar-evolve`` integrates it.

    ``until``: the stops, a mapping such as ``{"t": 3600.0}`` or ``{"Mg": 0.1, "r": 0.01}``
    (the first reached ends the run); ``every``: seconds between rows; ``points``: rows
    logarithmically spaced in time (with a ``t`` stop); ``at``: rows at fractions
    remaining, ``{"Mg": [0.9, 0.7, 0.5]}``; ``cooling``: K per hour; ``path``: a CSV file or
    a mapping of arrays with ``TIME`` and any of ``TEMP``, ``PTOTAL``, ``PH2``; ``rtol``.
    Returns a Trajectory; a model-limit stop is reported on it, not raised.
    """
    impl = getattr(_core, "_evolve", None)
    if impl is None:
        raise NotImplementedError(
            "dravenkoltar.evolve: this build has no time integrator (the evolve layer, "
            "built with SUNDIALS, is not part of it)")
    if not until:
        raise ValueError("evolve needs at least one stop, such as until={'t': 3600.0}")
    if rtol is not None and not rtol > 0:
        raise ValueError(f"rtol must be positive, not {rtol!r}")
    if cooling is not None and path is not None:
        raise ValueError("cooling and path cannot be combined")
    names, arrays, stopped_by, limited = impl(
        inputs, dict(until), every, points, dict(at or {}), cooling, path, rtol)
    out = Trajectory(zip(names, arrays))
    out.stopped_by = stopped_by
    out.limited = limited
    return out
