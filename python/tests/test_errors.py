"""The one translator of the library's failures (python/src/errors.h): each kind is its
Python exception with the failure's message as it is, an input file's failure is a
dravenkoltar.InputError that says where the reader failed, and a failure of no kind of the
library's is left to pybind11."""

import pytest

import dravenkoltar as dk
from dravenkoltar import _core
from conftest import SOURCE_DIR

EXAMPLE = SOURCE_DIR / "examples" / "evap_input.dat"

# (the library's kind, core/error.h; the Python exception, exactly that type)
KINDS = [
    ("BadInput", ValueError),
    ("BadOptions", ValueError),
    ("IoFailure", OSError),
    ("WriteFailure", OSError),
    ("SolverFailure", RuntimeError),
    ("OutsideLimits", RuntimeError),
    ("InternalFault", RuntimeError),
    ("Error", RuntimeError),
    ("no kind of the library's", IndexError),  # std::out_of_range, by pybind11
]


@pytest.mark.parametrize("kind, error", KINDS, ids=[k for k, _ in KINDS])
def test_each_kind_is_its_exception_with_the_failures_message(kind, error):
    message = "--until 'Mg=2': a fraction remaining must lie between 0 and 1, \u00e9\u2026"
    with pytest.raises(Exception) as caught:
        _core._raise_failure(kind, message)
    assert type(caught.value) is error
    assert caught.value.args == (message,)
    assert caught.value.__cause__ is None and caught.value.__context__ is None
    if error is OSError:  # no errno: the message says what failed
        assert (caught.value.errno, caught.value.filename) == (None, None)


# InputError's message: "line L, field F: 'TEXT': DETAIL (READER'S MESSAGE)", the line's
# bytes that are no printable ASCII as \xHH there and as U+FFFD in the attribute.
@pytest.mark.parametrize("kind, prefix", [("NamedInputError", "<test>: "), ("InputError", "")])
def test_an_input_files_failure_says_where_the_reader_failed(kind, prefix):
    with pytest.raises(dk.InputError) as caught:
        _core._raise_failure(kind, "Illegal character in numeric input")
    e = caught.value
    assert type(e) is dk.InputError and isinstance(e, ValueError)
    assert str(e) == (prefix + "line 8, field TEMP: '2000K\\xFF': the value '2000K' is not a "
                      "number (Illegal character in numeric input)")
    assert (e.line, e.field, e.text, e.detail, e.message) == (
        8, "TEMP", "2000K\ufffd", "the value '2000K' is not a number",
        "Illegal character in numeric input")


def with_line_8(text):
    lines = EXAMPLE.read_text().splitlines(keepends=True)
    lines[7] = text + "\n"
    return "".join(lines)


# docs/python.md's Errors section, for a file whose line 8 holds "2000K       TEMP: ...".
TEMP_2000K = ("line 8, field TEMP: '2000K       TEMP: temperature of melt and gas, K': the "
              "value '2000K' is not a number: 'K' at its character 5 (a unit or a word must be "
              "separated from the number by a blank) (Illegal character in numeric input)")


def test_the_docs_input_error_from_a_file_its_text_and_its_bytes(tmp_path):
    text = with_line_8("2000K       TEMP: temperature of melt and gas, K")
    path = tmp_path / "evap_input.dat"
    path.write_text(text)
    for call, source in [(lambda: dk.Inputs.read(path), str(path)),
                         (lambda: dk.Inputs.from_text(text), "<text>"),
                         (lambda: dk.Inputs.from_text(text.encode()), "<text>")]:
        with pytest.raises(dk.InputError) as caught:
            call()
        assert str(caught.value) == f"{source}: {TEMP_2000K}"
        assert (caught.value.line, caught.value.field) == (8, "TEMP")


def test_a_file_the_reader_cannot_take_in_is_an_os_error_naming_it():
    # /dev/zero never ends: the reader stops at its 64 MiB (core/io_failure.h).
    with pytest.raises(OSError) as caught:
        dk.Inputs.read("/dev/zero")
    assert type(caught.value) is OSError
    assert str(caught.value) == "cannot read /dev/zero: File too large (more than 64 MiB)"


def test_a_file_that_cannot_be_opened_is_the_os_error_of_its_errno(tmp_path):
    missing = tmp_path / "missing.dat"
    with pytest.raises(FileNotFoundError) as caught:
        dk.Inputs.read(missing)
    assert (caught.value.errno, caught.value.filename) == (2, str(missing))
    with pytest.raises(NotADirectoryError) as not_dir:
        dk.run(EXAMPLE)
    assert not_dir.value.filename == str(EXAMPLE)
