"""run(): the whole program in a directory."""

import os
import shutil
import signal
import subprocess
import threading
import time

import pytest

import dravenkoltar as dk
from conftest import PROGRAM, RESULT_FILES


def test_run_writes_the_reference_files_and_console(tmp_path, reference_run):
    shutil.copy(reference_run / "evap_input.dat", tmp_path / "evap_input.dat")
    before = os.getcwd()
    result = dk.run(tmp_path)
    assert os.getcwd() == before
    assert (result.status, result.stderr) == (0, "")
    assert result.console == (reference_run / "stdout.txt").read_text(encoding="latin-1")
    for f in RESULT_FILES:
        assert (tmp_path / f).read_bytes() == (reference_run / f).read_bytes(), f


def test_run_without_input_file_is_status_one(tmp_path):
    result = dk.run(tmp_path)
    assert result.status == 1
    assert result.console.endswith("Could not find data file...quite.\n")
    assert sorted(os.listdir(tmp_path)) == []


@pytest.mark.parametrize("text", ["0.25\n", "0.25\n2000K\n" + "1\n" * 35])
def test_run_on_a_bad_input_file_is_the_programs_failure_report(tmp_path, text):
    for d in ("module", "program"):
        (tmp_path / d).mkdir()
        (tmp_path / d / "evap_input.dat").write_text(text)
    result = dk.run(str(tmp_path / "module"))
    program = subprocess.run([str(PROGRAM)], cwd=tmp_path / "program", capture_output=True,
                             text=True, encoding="latin-1")
    assert result == (program.returncode, program.stdout, program.stderr)
    assert result.status == 255
    assert result.stderr.startswith("? Run-time Error:\n")
    assert sorted(os.listdir(tmp_path / "module")) == sorted(os.listdir(tmp_path / "program"))


def test_run_in_a_directory_that_is_not_there(tmp_path):
    with pytest.raises(FileNotFoundError):
        dk.run(tmp_path / "absent")
    (tmp_path / "file").write_text("")
    with pytest.raises(NotADirectoryError):
        dk.run(tmp_path / "file")


def test_ctrl_c_interrupts_a_run_that_waits_on_a_fifo(tmp_path):
    # The program blocks opening a FIFO that nobody writes; Ctrl-C (SIGINT to this
    # process only) ends the run with KeyboardInterrupt within a second.
    os.mkfifo(tmp_path / "evap_input.dat")
    timer = threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT))
    start = time.monotonic()
    timer.start()
    with pytest.raises(KeyboardInterrupt):
        dk.run(tmp_path)
    assert time.monotonic() - start < 1.3
