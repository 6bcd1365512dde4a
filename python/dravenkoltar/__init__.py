"""dravenkoltar: evaporation of a molten silicate sphere, from Python.

Every number comes from the C++ library of the programs ``dravenkoltar``,
``dravenkoltar-sweep`` and ``dravenkoltar-evolve``: the same reader, the same evaluation,
the same tables.

    >>> import dravenkoltar as dk
    >>> state = dk.Inputs.example()
    >>> rec = dk.compute(state, TEMP=1800.0)
    >>> rec["DRDT"]                                           # doctest: +SKIP
    >>> table = dk.sweep(state, TEMP=[1800.0, 2000.0], PH2=[1e-6, 1e-4])
    >>> table.to_pandas()                                     # doctest: +SKIP
    >>> traj = dk.evolve(state, until={"Mg": 0.1}, at={"Mg": [0.9, 0.5]})
    >>> traj.stopped_by, traj["D25MG"]                        # doctest: +SKIP

See docs/python.md.
"""

# The modules used here under private names, so that dir(dravenkoltar) shows its own
# names only.
from collections import namedtuple as _namedtuple
from collections.abc import Mapping as _Mapping
import numbers as _numbers
import os as _os
import types as _types
import warnings as _warnings

import numpy as _np

from . import _core
from ._core import InputError, InputWarning, Inputs, Record, __version__

__all__ = [
    "__version__",
    "ATOMIC_MASSES",
    "Column",
    "InputError",
    "InputWarning",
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

_Mapping.register(Record)

# The atomic masses of the Mg, Si and O isotopes (u) that the trajectory's mass law and the
# validation page's conversions use, by isotope: ATOMIC_MASSES["25Mg"]. Read-only.
ATOMIC_MASSES = _types.MappingProxyType(dict(_core._atomic_masses()))


# What a pickled Inputs or Record is made from (their __reduce__ names these functions).
def _inputs_from_pickle(text):
    return _core._inputs_from_pickle(text)


def _record_from_pickle(state):
    return _core._record_from_pickle(state)


def compute(inputs, **overrides):
    """The complete run record of a state: a read-only mapping of names to floats.

    ``overrides`` replace input fields, as ``inputs.replace(**overrides)`` would. The
    values are bit for bit those that ``dravenkoltar`` computes for an input file with
    these fields (``inputs.write(path)`` writes one). A value outside the model's limits
    gives an InputWarning (once per field) in the words of ``dravenkoltar --check``.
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
    # Real numbers only: text ("1800"), bytes and complex numbers are no values of a field,
    # though NumPy would convert some of them.
    try:
        v = _np.asarray(a)
    except (TypeError, ValueError) as e:
        raise ValueError(f"the values of {name} are not an array of numbers: {e}") from None
    if v.dtype.kind == "O":
        for x in v.flat:
            if x is None or isinstance(x, (str, bytes, _np.str_, _np.bytes_)) or (
                    isinstance(x, _numbers.Complex) and not isinstance(x, _numbers.Real)):
                raise TypeError(f"the values of {name} must be real numbers, "
                                f"not {type(x).__name__}")
    elif v.dtype.kind not in "biuf":
        what = {"U": "str", "S": "bytes"}.get(v.dtype.kind, v.dtype.name)
        raise TypeError(f"the values of {name} must be real numbers, not {what}")
    try:
        return _np.asarray(a, dtype=_np.float64)
    except (TypeError, ValueError) as e:
        raise TypeError(f"the values of {name} must be real numbers: {e}") from None


def concat(results):
    """The blocks of a sharded sweep, joined in the order given (block 1 first). A case
    in two of them (the same block twice) is a ValueError."""
    results = list(results)
    if not results:
        raise ValueError("concat needs at least one sweep result")
    keys = list(results[0])
    for r in results[1:]:
        if list(r) != keys:
            raise ValueError("the sweep results to join have different columns")
    if "CASE" in keys:
        _refuse_overlap(results)
    out = SweepResult((k, _np.concatenate([r[k] for r in results])) for k in keys)
    out.cases = results[0].cases
    return out


def _refuse_overlap(results):
    """A ValueError when a case is in more than one of the results: they are not distinct
    shards of one sweep (the same block given twice, or blocks of different splits)."""
    spans = sorted((int(r["CASE"].min()), int(r["CASE"].max()), i)
                   for i, r in enumerate(results) if len(r["CASE"]))
    if all(a[1] < b[0] for a, b in zip(spans, spans[1:])):
        return  # the blocks' ranges are apart: no case twice
    cases = _np.concatenate([r["CASE"] for r in results])
    source = _np.repeat(_np.arange(len(results)), [len(r["CASE"]) for r in results])
    order = _np.argsort(cases, kind="stable")
    twice = _np.nonzero(cases[order][1:] == cases[order][:-1])[0]
    if twice.size:
        first, second = (int(source[order[twice[0] + d]]) + 1 for d in (0, 1))
        where = (f"twice in result {first}" if first == second
                 else f"in results {first} and {second}")
        raise ValueError(f"concat joins distinct shards of one sweep, but case "
                         f"{int(cases[order][twice[0]])} is {where} (counted from 1)")


Column = _namedtuple("Column", "name unit meaning role line")
Column.__doc__ = """A column of a table: its name, unit ("1" for a pure number, "-" for
CASE) and one-line meaning; ``role`` is, in a sweep's table, "case", "varied" (an input
field that has a column only when it is varied) or "result" (in every table; an input
field among them holds the case's value when it is varied), "trajectory" in a
trajectory's and "record" for a quantity of the run record; ``line`` is the input
file's line of an input field, else 0."""


def columns(table="sweep"):
    """Every column of a table, in table order, with its unit and meaning.

    ``columns()`` (or ``columns("sweep")``): every column that a sweep's table can have,
    the list that ``dravenkoltar-sweep --columns`` prints. ``columns("evolve")``: the
    columns of a trajectory, the list that ``dravenkoltar-evolve --columns`` prints, with
    role "trajectory". ``columns("record")``: every quantity of a Record (``compute``),
    in its order, with role "record". All come from the tables the programs write by."""
    if table == "sweep":
        return [Column(*c) for c in _core._columns()]
    if table == "record":
        return [Column(*c) for c in _core._record_columns()]
    if table == "evolve":
        impl = getattr(_core, "_evolve_columns", None)
        if impl is None:
            raise NotImplementedError(
                "dravenkoltar.columns('evolve'): this build has no time integrator")
        return [Column(*c) for c in impl()]
    raise ValueError(
        f"columns() lists the tables 'sweep' and 'evolve' and the quantities of a 'record', "
        f"not {table!r}")


RunResult = _namedtuple("RunResult", "status console stderr")
RunResult.__doc__ = """The end of a program run: exit status (0 complete, 1 input file
missing, 255 input/output failure), the console text and the text on standard error."""


def run(directory):
    """Runs the whole program in ``directory``: reads its evap_input.dat and writes the
    console report, evap_output.dat and the eleven ablateinput*.dat files there, exactly
    as ``dravenkoltar`` run in that directory does. The interpreter's working directory
    does not change (the run happens in a child process)."""
    status, console, stderr = _core._run(_os.fspath(directory))
    return RunResult(status, console.decode("latin-1"), stderr.decode("latin-1"))


class Trajectory(dict):
    """The rows of a trajectory: a dict of NumPy float64 arrays under the column names of
    ``dravenkoltar-evolve``, in its column order (``columns("evolve")`` lists them).

    ``stopped_by`` says what ended the run: the stop reached as the program writes it
    (``"Mg=0.1"``, ``"t=3600"``, ``"r=0.2"``, ``"T=1500"``, ``"the end of the path"``) or,
    when ``limited`` is True, why the model left its limits (the message that
    ``dravenkoltar-evolve`` ends with status 3 on); the rows up to there are complete.
    ``stats`` holds the solver's counts: steps, model_evaluations (calls of the model),
    jacobian_evaluations, error_test_failures, nonlinear_failures. ``not_reached`` lists
    the rows, and the stops at a δ, asked for that the run did not reach, as the program
    names them on standard error (``"--at D25MG=50"``, ``"--until D29SI=4"``)."""

    stopped_by = None
    limited = False
    stats = None
    not_reached = ()

    def to_pandas(self):
        """The columns as a pandas.DataFrame (pandas must be importable)."""
        import pandas

        return pandas.DataFrame(dict(self), copy=False)


def _number_text(name, value):
    # A whole number as written; another number as the shortest text that reads back to
    # the same double. The library's parsers read either to the value given.
    if isinstance(value, _numbers.Integral) and not isinstance(value, bool):
        return str(int(value))
    try:
        return repr(float(value))
    except (TypeError, ValueError):
        raise TypeError(f"{name} must be a number, not {type(value).__name__}") from None


def _option_texts(name, value, many):
    """The program's text forms of ``until``, ``at`` or ``delta0``: a mapping
    (``{"Mg": 0.1}``, ``{"Mg": [0.9, 0.5]}``, ``{"Mg": "lin:0.9:0.1:9"}``), one text
    (``"Mg=0.1"``) or a list of texts."""
    if value is None:
        return []
    if isinstance(value, str):
        return [value]
    if isinstance(value, _Mapping):
        texts = []
        for key, v in value.items():
            if many and not isinstance(v, str):
                if not hasattr(v, "__iter__"):
                    v = [v]
                v = ",".join(_number_text(f"{name}[{key!r}]", x) for x in v)
            elif many:
                pass  # the program's own text of the values: "0.9,0.5", "lin:0.9:0.1:9"
            else:
                v = _number_text(f"{name}[{key!r}]", v)
            texts.append(f"{key}={v}")
        return texts
    try:
        texts = list(value)
    except TypeError:
        raise TypeError(f"{name} must be a mapping, a text such as 'Mg=0.1' or a list of "
                        f"texts, not {type(value).__name__}") from None
    for t in texts:
        if not isinstance(t, str):
            raise TypeError(f"the items of {name} must be texts such as 'Mg=0.1', "
                            f"not {type(t).__name__}")
    return texts


def _path_table(path):
    """(the bytes of a path table, its name in messages): a file's, or a table made from
    a mapping of arrays (each value written as its shortest round-trip decimal)."""
    if path is None:
        return None, ""
    if isinstance(path, _Mapping):
        names = list(path)
        cols = [_np.atleast_1d(_np.asarray(path[n], dtype=_np.float64)) for n in names]
        for n, c in zip(names, cols):
            if c.ndim != 1:
                raise ValueError(f"the path's {n} must be a 1-D array, not {c.ndim}-D")
        lengths = {len(c) for c in cols}
        if len(lengths) > 1:
            raise ValueError("the path's arrays must have one length: " +
                             ", ".join(f"{n} has {len(c)}" for n, c in zip(names, cols)))
        lines = [",".join(str(n) for n in names)]
        for i in range(len(cols[0]) if cols else 0):
            lines.append(",".join(repr(float(c[i])) for c in cols))
        return ("\n".join(lines) + "\n").encode(), "path"
    name = _os.fspath(path)
    with open(name, "rb") as f:
        return f.read(), _os.fsdecode(name)


def _real_number(name, value):
    """A keyword's number as a float; a TypeError for text and for what is no real number."""
    if isinstance(value, (bool, str, bytes)) or not isinstance(value, _numbers.Real):
        raise TypeError(f"{name} must be a number, not {type(value).__name__}")
    return float(value)


def evolve(inputs, until=None, every=None, points=None, at=None, cooling=None, path=None,
           rtol=None, delta0=None):
    """The droplet through time, as ``dravenkoltar-evolve`` integrates it: every value
    equals that program's table for the same options, bit for bit.

    ``until``: the stops, the first reached ends the run: a mapping such as
    ``{"t": 3600.0}`` or ``{"Mg": 0.1, "r": 0.01}``, or the program's texts (``"Mg=0.1"`` or
    a list of them); keys ``t`` (s), ``r`` (cm), ``T`` (K, with a temperature path), an
    element (Mg, Si, Fe, Na, Ca, Al, O: the fraction remaining) or a δ column (D25MG,
    D29SI, D56FE, D18O, D26MG, D30SI: ‰). ``every``: a row at every multiple of these
    seconds. ``points``: that many rows logarithmically spaced over the six decades below
    the ``t`` stop. ``at``: rows at fractions remaining or at δ values (at every
    crossing), ``{"Mg": [0.9, 0.7, 0.5], "D25MG": [5.0]}``, ``"Mg=0.9,0.7,0.5"`` or
    ``"D25MG=lin:0:10:11"``. ``delta0``: the start's δ relative to a reference,
    ``{"D25MG": -0.3, "D29SI": -0.2}`` or texts ``"D25MG=-0.3"``; every δ is then relative
    to that reference. ``cooling``: K per hour, from the start's TEMP. ``path``: a CSV file
    as ``--path`` reads it, or a mapping of arrays with ``TIME`` and any of ``TEMP``,
    ``PTOTAL``, ``PH2``. ``rtol``: the solver's relative tolerance (default 1e-8).

    Returns a Trajectory; a model-limit stop is reported on it (``limited``,
    ``stopped_by``), not raised, and the rows and δ stops not reached on ``not_reached``. Options that cannot describe a run raise ValueError with
    the library's message (which names the program's option: ``--until 'Mg=2': ...``); a
    solver failure raises RuntimeError; Ctrl-C interrupts a long run (KeyboardInterrupt).
    """
    impl = getattr(_core, "_evolve", None)
    if impl is None:
        raise NotImplementedError(
            "dravenkoltar.evolve: this build has no time integrator (the evolve layer, "
            "built with SUNDIALS, is not part of it)")
    # The values are converted here; every rule they must keep is the library's, as for
    # dravenkoltar-evolve's options (a ValueError with its message).
    stops = _option_texts("until", until, many=False)
    rows_at = _option_texts("at", at, many=True)
    starts = _option_texts("delta0", delta0, many=False)
    if every is not None:
        every = _real_number("every", every)
    if points is not None:
        if isinstance(points, bool) or not isinstance(points, (int, _np.integer)):
            raise TypeError(f"points must be a whole number, not {type(points).__name__}")
        # Beyond the range of a 64-bit count it is out of range all the same.
        points = max(min(int(points), 2**62), -2**62)
    if cooling is not None:
        cooling = _real_number("cooling", cooling)
    if rtol is not None:
        rtol = _real_number("rtol", rtol)
    table, table_name = _path_table(path)
    names, arrays, stopped_by, limited, stats, value_warnings, not_reached = impl(
        inputs, stops, every, points, rows_at, starts, cooling, table, table_name, rtol)
    # The start's values outside the model's limits that did not end the run, one a
    # field, in the words of dravenkoltar --check.
    for text in value_warnings:
        _warnings.warn(text, stacklevel=2)
    out = Trajectory(zip(names, arrays))
    out.stopped_by = stopped_by
    out.limited = limited
    out.stats = stats
    out.not_reached = list(not_reached)
    return out
