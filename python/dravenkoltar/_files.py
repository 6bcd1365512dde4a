"""Files read whole, no further than the programs read an input file (64 MiB): an endless
input (/dev/zero, a FIFO that never ends) is refused instead of filling the memory; and
the programs' CSV tables, read back only when every line is complete (a table that is a
regular file whole, whatever its size, as the programs' cases files are read)."""

import io as _io
import os as _os

# The programs' bound on a file read whole (core/io_failure.h: kInputFileLimit, 64 MiB), and
# the words of their refusal, those of Inputs.read.
LIMIT = 64 << 20
TOO_LARGE = "File too large (more than 64 MiB)"
# The texts of NaN that the programs write (and that float() reads back with their sign).
_NAN_TEXTS = ["nan", "-nan", "NaN", "-NaN"]


def read(path):
    """The bytes of a file, at most LIMIT of them: a ValueError past that."""
    with open(path, "rb") as f:
        data = f.read(LIMIT + 1)
    if len(data) > LIMIT:
        raise ValueError(f"cannot read {_os.fsdecode(path)}: {TOO_LARGE}")
    return data


def read_table(path):
    """The bytes of a table: a regular file whole, whatever its size (a sweep's CSV table
    of a million cases holds some 2 GB), anything else (a device, a FIFO) as read() reads
    it, no further than LIMIT."""
    import stat as _stat

    if _stat.S_ISREG(_os.stat(path).st_mode):
        with open(path, "rb") as f:
            return f.read()
    return read(path)


def _cells(line):
    return line.count(b",") + 1


def _refuse_rows(name, data):
    """A ValueError naming the first line of a table that is cut short or malformed: no
    line feed at its end, another number of cells than the header."""
    if not data:
        raise ValueError(f"{name}: an empty file, no table")
    lines = data.split(b"\n")
    if lines[-1]:
        raise ValueError(f"{name}: line {len(lines)} ends without a line feed: the table is "
                         f"cut short: {_shown(lines[-1])}")
    header = _cells(lines[0])
    for number, line in enumerate(lines[1:-1], start=2):
        if _cells(line) != header:
            raise ValueError(f"{name}: line {number} has {_cells(line)} cells, the header "
                             f"{header}: {_shown(line)}")


def _shown(line):
    text = line.decode("utf-8", "replace").rstrip("\r")
    return repr(text if len(text) <= 80 else text[:77] + "...")


def csv_table(path):
    """A program's CSV table as a pandas.DataFrame, every value the double that its text
    stands for; a ValueError naming the line of a table cut short or malformed, or of a
    cell that is not a number."""
    import pandas

    data = read_table(path)
    name = _os.fsdecode(path)
    _refuse_rows(name, data)
    # round_trip: every value read back to the double the program wrote; only the texts
    # of NaN are missing values (not "", "NA" or "null", which are no numbers).
    df = pandas.read_csv(_io.BytesIO(data), float_precision="round_trip",
                         keep_default_na=False, na_values=_NAN_TEXTS)
    for column in df.columns:
        if df[column].dtype.kind not in "iuf":
            _refuse_cell(name, df, column)
    return df


def _refuse_cell(name, df, column):
    """The ValueError of a column that pandas did not read as numbers, at its first cell
    that is none (a text that float() refuses, or a boolean)."""
    for row, value in enumerate(df[column].tolist()):
        if not isinstance(value, bool):
            try:
                float(value)
                continue
            except (TypeError, ValueError):
                pass
        raise ValueError(f"{name}: line {row + 2}, column {column}: {str(value)!r} is not a "
                         f"number")
