"""Inputs: the program's reader, write() round trips, errors."""

import copy
import errno
import math
import os
import pickle
import shutil
import stat
import subprocess
import sys
import threading
import warnings

import pytest

import dravenkoltar as dk
from conftest import PROGRAM, REFERENCE, RESULT_FILES, SOURCE_DIR, bits

# Values whose text round trip is easy to get wrong: the shortest decimal of a sum,
# negative zero, the smallest subnormal, the largest double, and the non-finite values.
AWKWARD = {"RADIUS": 0.1 + 0.2, "WTMGO": -0.0, "WTSIO2": 5e-324, "WTFEO": 1.7976931348623157e308,
           "TEMP": 1476.2500000000002, "PH2": 1e-300, "MULTCA": math.inf, "MULTAL": -math.inf,
           "MULTALO": math.nan, "MULTAL3": -math.nan}


def same_fields(a, b):
    return all(bits(getattr(a, n)) == bits(getattr(b, n)) and a.is_null(n) == b.is_null(n)
               for n in dk.Inputs.fields())


def test_fields_in_file_order_as_attributes():
    names = dk.Inputs.fields()
    assert len(names) == 35
    assert names[:2] == ["RADIUS", "WTMGO"] and names[-1] == "NUSSELTMULT"
    example = dk.Inputs.example()
    assert example == dk.Inputs.read(SOURCE_DIR / "examples" / "evap_input.dat")
    assert (example.RADIUS, example.TEMP, example.PH2, example.ALPHAFE) == (0.25, 2000.0, 1e-4, 0.982)
    assert list(example.to_dict()) == names
    with pytest.raises(AttributeError):
        example.TEMP = 1800.0  # type: ignore[misc]  # read-only, as tested


def test_replace_makes_a_changed_copy():
    example = dk.Inputs.example()
    changed = example.replace(TEMP=1800, PH2=0.0)
    assert (changed.TEMP, changed.PH2, example.TEMP) == (1800.0, 0.0, 2000.0)
    assert changed != example and changed == example.replace(TEMP=1800.0, PH2=0.0)
    with pytest.raises(KeyError, match="did you mean PTOTAL\\?"):
        example.replace(PTOTL=1.0)
    with pytest.raises(KeyError, match="did you mean NUSSELTMULT\\?"):
        example.replace(nusseltmult=1.0)


@pytest.mark.parametrize("run", ["reference-h2", "dry-multipliers", "hot-2345K-tau"])
def test_written_file_reads_back_to_the_same_fields(tmp_path, run):
    original = dk.Inputs.read(REFERENCE / run / "evap_input.dat")
    original.write(tmp_path / "evap_input.dat")
    again = dk.Inputs.read(tmp_path / "evap_input.dat")
    assert same_fields(again, original) and again == original


def test_written_example_passes_the_programs_input_check(tmp_path):
    # The field names that write() puts after the values are comments, not lost values.
    dk.Inputs.example().write(tmp_path / "evap_input.dat")
    done = subprocess.run([str(PROGRAM), "--check", str(tmp_path / "evap_input.dat")],
                          capture_output=True, text=True)
    assert done.returncode == 0, done.stdout + done.stderr


def test_awkward_values_and_null_lines_round_trip(tmp_path):
    # A null value (a lone comma) stores nothing at either reading; write() keeps it null.
    lines = (SOURCE_DIR / "examples" / "evap_input.dat").read_text().splitlines(True)
    lines[17] = ",   ALPHAFE left null\n"
    with_null = dk.Inputs.from_text("".join(lines))
    assert with_null.is_null("ALPHAFE") and not with_null.is_null("ALPHASI")
    state = with_null.replace(**AWKWARD)
    state.write(tmp_path / "evap_input.dat")
    again = dk.Inputs.read(tmp_path / "evap_input.dat")
    assert same_fields(again, state)
    assert again.is_null("ALPHAFE")
    assert math.copysign(1.0, again.MULTAL3) == -1.0 and math.isnan(again.MULTAL3)
    assert same_fields(pickle.loads(pickle.dumps(state)), state)
    assert same_fields(copy.deepcopy(state), state)


def test_program_run_on_the_written_file_is_the_run_on_the_original(tmp_path):
    # The written file is another text for the same 37 lines: the program's twelve files
    # and console are the same byte for byte.
    for name, source in [("original", REFERENCE / "dry-multipliers" / "evap_input.dat"),
                         ("written", None)]:
        (tmp_path / name).mkdir()
        if source is None:
            dk.Inputs.read(tmp_path / "original" / "evap_input.dat").write(
                tmp_path / name / "evap_input.dat")
        else:
            shutil.copy(source, tmp_path / name / "evap_input.dat")
        result = dk.run(tmp_path / name)
        assert result.status == 0, result.stderr
        (tmp_path / name / "console.txt").write_text(result.console)
    for f in RESULT_FILES + ["console.txt"]:
        assert (tmp_path / "written" / f).read_bytes() == (tmp_path / "original" / f).read_bytes(), f


EXAMPLE_LINES = (SOURCE_DIR / "examples" / "evap_input.dat").read_text().splitlines(True)


def with_line(number, text):
    lines = list(EXAMPLE_LINES)
    lines[number - 1] = text + "\n"
    return "".join(lines)


@pytest.mark.parametrize("text, line, field, line_text, message", [
    (with_line(10, "1.0e-4x"), 10, "PH2", "1.0e-4x", "Illegal character in numeric input"),
    (with_line(8, "2000K  TEMP"), 8, "TEMP", "2000K  TEMP", "Illegal character in numeric input"),
    (with_line(1, "# radius"), 1, "RADIUS", "# radius", "Illegal character in numeric input"),
    (with_line(1, "\ufeff0.25"), 1, "RADIUS", "\ufeff0.25", "Illegal character in numeric input"),
    ("0.25\n", 2, "WTMGO", "", "Attempt to read past end of file"),
    ("".join(EXAMPLE_LINES[:36]), 37, "NUSSELTMULT", "", "Attempt to read past end of file"),
])
def test_reader_errors_name_line_field_and_text(text, line, field, line_text, message):
    with pytest.raises(dk.InputError) as caught:
        dk.Inputs.from_text(text)
    e = caught.value
    assert isinstance(e, ValueError)
    assert (e.line, e.field, e.text, e.message) == (line, field, line_text, message)
    assert f"line {line}, field {field}" in str(e) and message in str(e)


@pytest.mark.parametrize("text, error, message", [
    (None, TypeError, "from_text takes an input file's text as str or bytes, not NoneType"),
    (0.25, TypeError, "from_text takes an input file's text as str or bytes, not float"),
    ("0.25\ud800\n", UnicodeEncodeError, "surrogates not allowed"),
])
def test_from_text_of_what_is_no_text(text, error, message):
    with pytest.raises(error, match=message):
        dk.Inputs.from_text(text)


def test_missing_file_is_an_os_error(tmp_path):
    with pytest.raises(FileNotFoundError):
        dk.Inputs.read(tmp_path / "nothing-here.dat")
    with pytest.raises(OSError):
        dk.Inputs.read(tmp_path)


def test_write_that_fails_leaves_the_old_file(tmp_path):
    # A file size limit of 512 bytes (ulimit -f 1): the written text is longer, so the write
    # fails with OSError and the old file stays as it was, with no temporary file left.
    target = tmp_path / "evap_input.dat"
    target.write_bytes(b"old\n")
    script = ("import resource, sys\n"
              "resource.setrlimit(resource.RLIMIT_FSIZE, (512, 512))\n"
              "import dravenkoltar as dk\n"
              "try:\n"
              f"    dk.Inputs.example().write({str(target)!r})\n"
              "except OSError as e:\n"
              "    sys.exit(f'OSError {e.errno}')\n")
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True)
    assert done.stderr.strip() == f"OSError {errno.EFBIG}"
    assert target.read_bytes() == b"old\n" and os.listdir(tmp_path) == ["evap_input.dat"]
    with pytest.raises(IsADirectoryError):
        dk.Inputs.example().write(tmp_path)


def test_write_keeps_the_mode_and_writes_through_links_and_fifos(tmp_path):
    state = dk.Inputs.example()
    target, link, fifo = tmp_path / "file.dat", tmp_path / "link.dat", tmp_path / "fifo"
    target.write_bytes(b"old\n")
    target.chmod(0o640)
    link.symlink_to(target)
    state.write(link)
    assert link.is_symlink() and target.read_text() == state.text()
    assert stat.S_IMODE(target.stat().st_mode) == 0o640
    os.mkfifo(fifo)
    read = []
    reader = threading.Thread(target=lambda: read.append(fifo.read_text()))
    reader.start()
    state.write(fifo)
    reader.join()
    assert read == [state.text()] and stat.S_ISFIFO(fifo.stat().st_mode)


def test_a_decimal_comma_is_warned_of_with_its_line_and_field(tmp_path):
    lines = (SOURCE_DIR / "examples" / "evap_input.dat").read_text().split("\n")
    lines[7] = "1873,15" + lines[7][lines[7].index(" "):]
    path = tmp_path / "comma.dat"
    path.write_text("\n".join(lines))
    said = ("line 8, TEMP: the comma after '1873' ends the value, which reads as 1873; the "
            "digits after it are not read (a decimal comma? write a point)")
    with pytest.warns(dk.InputWarning) as caught:
        state = dk.Inputs.read(path)
    assert [str(w.message) for w in caught] == [f"{path}: {said}"]
    assert state.TEMP == 1873.0
    with pytest.warns(dk.InputWarning) as caught:
        dk.Inputs.from_text("\n".join(lines))
    assert [str(w.message) for w in caught] == [f"<text>: {said}"]
    # The example itself says nothing.
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        dk.Inputs.read(SOURCE_DIR / "examples" / "evap_input.dat")
