#!/usr/bin/python3
"""Proves that a refactored build writes what the reference build writes, byte for byte.

    tools/compare_builds.py REFERENCE_BUILD NEW_BUILD [--jobs N] [-k PATTERN]... [--list]

Command lines (tables of options and seeded random mutations of options and input files,
for dravenkoltar, -sweep, -evolve and -ablate) run in a fresh directory per build, argv[0]
the bare program name; status, stdout, stderr and every file left must be equal. Python
calls (PYTHONPATH=BUILD/python, /usr/bin/python3) are compared by their serialised public
values (arrays by dtype, shape and bytes; objects by public data attributes, so a tuple
that became a bound class with the same fields is equal), warnings, output and exceptions.
A refused command (status 2) or a call that raises may change only its message: listed as
"message changed". Anything else is DIFFERENT, and then the exit status is 1. Inputs come
from the reference build's source tree; temporary and build paths read <WORKDIR>, <BUILD>.
Handled as nondeterministic: dk.sample's timings, the order of dk.fit's warnings (threads).
"""

import argparse
import builtins
import concurrent.futures
import dataclasses
import difflib
import hashlib
import math
import os
import pickle
import random
import re
import shlex
import struct
import subprocess
import sys
import tempfile
import time

import numpy as np

PROGRAMS = ("dravenkoltar", "dravenkoltar-sweep", "dravenkoltar-evolve", "dravenkoltar-ablate")
# The documented status of a refused command line (usage or bad input), by program.
REFUSED = {program: {2} for program in PROGRAMS}
TIMEOUT = 300            # seconds; only a guard against a hung case, no timing check
BIG_FILE = 4 << 20       # larger files are compared by their SHA-256 (and their start)
DIFF_LINES = 60          # lines of a unified diff shown per difference
ELEMENTS = ("Mg", "Mg25", "Si", "Si29", "Fe", "Fe56", "Na", "Ca", "Al", "O", "O18")
CATEGORIES = ("accepted", "refused", "message", "different")


@dataclasses.dataclass
class Case:
    id: str
    kind: str                     # "cmd": a program's command line; "py": a Python snippet
    program: str = ""
    args: tuple = ()
    code: str = ""
    files: dict = dataclasses.field(default_factory=dict)   # work-dir name -> bytes
    dirs: tuple = ()              # directories made in the work directory first
    note: str = ""
    any_order: bool = False       # warnings compared as a multiset (they come from threads)

    def text(self):
        if self.kind == "cmd":
            return shlex.join((self.program,) + tuple(self.args))
        return self.code


@dataclasses.dataclass
class Outcome:
    status: object                # exit status, or "timeout" / "no program"
    stdout: bytes
    stderr: bytes
    files: dict                   # name -> bytes, ("big", size, sha256, head) or a marker
    py: dict = None               # a Python case's serialised call, None if it did not end


# ---------------------------------------------------------------------------------------
# Inputs: the files of the source tree and what the reference build makes from them.

def source_of(build):
    """The source tree a CMake build directory was configured from."""
    try:
        with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as f:
            for line in f:
                if line.startswith("CMAKE_HOME_DIRECTORY:"):
                    return line.split("=", 1)[1].strip()
    except OSError:
        pass
    return os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def read_sources(src, ref_build):
    """The fixed inputs of every case, by short name: ex, cai, ref-NAME (the reference
    runs' inputs), NAME/ablateinputX.dat, and what the reference build writes from them."""
    data = {"ex": read_bytes(os.path.join(src, "examples", "evap_input.dat")),
            "cai": read_bytes(os.path.join(src, "examples", "validation", "cai-1873K.dat"))}
    top = os.path.join(src, "tests", "reference")
    for name in sorted(os.listdir(top)):
        folder = os.path.join(top, name)
        if os.path.isfile(os.path.join(folder, "evap_input.dat")):
            data["ref-" + name] = read_bytes(os.path.join(folder, "evap_input.dat"))
            for e in ELEMENTS:
                data[f"{name}/ablateinput{e}.dat"] = read_bytes(
                    os.path.join(folder, f"ablateinput{e}.dat"))
    data.update(reference_outputs(ref_build, data))
    return data


SETUP_RUNS = [  # (prefix, input, program, arguments): files the cases read, made once
    ("ex", "ex", "dravenkoltar", []),
    ("cai", "cai", "dravenkoltar", []),
    ("tables", "ex", "dravenkoltar-sweep",
     ["--set", "TEMP=1800,1900,2000", "--set", "PH2=1e-6,1e-4,1e-2", "--output", "sweep.csv"]),
    ("tables", "ex", "dravenkoltar-sweep",
     ["--set", "TEMP=1800,1900,2000", "--set", "PH2=1e-6,1e-4,1e-2", "--format", "netcdf",
      "--output", "grid.nc"]),
] + [
    ("tables", "ex", "dravenkoltar-sweep",
     ["--set", "TEMP=1800,1900,2000", "--set", "PH2=1e-6,1e-4,1e-2", "--shard", f"{k}/3",
      "--format", "netcdf", "--output", f"part{k}.nc"]) for k in (1, 2, 3)
] + [
    ("tables", "ex", "dravenkoltar-evolve",
     ["--until", "Mg=0.5", "--at", "Mg=0.9,0.7", "--output", "traj.csv"]),
    ("tables", "ex", "dravenkoltar-evolve",
     ["--until", "Mg=0.5", "--at", "Mg=0.9,0.7", "--format", "netcdf", "--output", "traj.nc"]),
    ("tables", "ex", "dravenkoltar-evolve",
     ["--until", "Mg=0.5", "--at", "Mg=0.9", "--set", "TEMP=1900,2000", "--format", "netcdf",
      "--output", "runs.nc"]),
]


def reference_outputs(build, data):
    """The files of SETUP_RUNS, run by the reference build (a run that fails gives none)."""
    out = {}
    for prefix, start, program, args in SETUP_RUNS:
        with tempfile.TemporaryDirectory(prefix="dk-compare-setup-") as tmp:
            with open(os.path.join(tmp, "evap_input.dat"), "wb") as f:
                f.write(data[start])
            status, _, _ = run_program(build, program, args, tmp)
            if status != 0:
                continue
            for name in sorted(os.listdir(tmp)):
                if name != "evap_input.dat":
                    out[f"{prefix}/{name}"] = read_bytes(os.path.join(tmp, name))
    return out


def input_names(data):
    """The short names of the evap_input.dat files: ex, cai, ref-..."""
    return [k for k in data if k in ("ex", "cai") or k.startswith("ref-")]


# ---------------------------------------------------------------------------------------
# Mutations of input files.

BAD_VALUES = ["2000K", "1.5E", "1.5x", "0x10", "T=2000", "#", "abc", "1..5", "e5", "+-1",
              "1.5e3cm", "--5", "*", "3*x", "1.5E+", "1e5.5"]
ODD_VALUES = ["NaN", "nan", "Inf", "-infinity", "1e400", "1e-400", ".", "-.", "1.5D+03",
              "1.5d3", "1.5+3", "1.5-3", "+1500", "15E2", "3*2.5", "0", "-1", "1e-300",
              "1e30", "2000-2100", "Nusselt", "none", "-0", "0.0001", "1.5 2.5", "1.0,K",
              "2000.0/x", "Initial"]
INSERTED_LINES = ["# melt temperature follows", "Note: the melt", "Nusselt note", "", "  \t ",
                  "1.0", "TEMP: 2000", "0.5 extra value"]


def split_value(line):
    """(the value's text, the rest of the line) of an input line."""
    m = re.match(r"\s*(\S*)(.*)", line)
    return m.group(1), m.group(2)


def set_value(lines, rng, value, what):
    i = rng.randrange(len(lines))
    _, rest = split_value(lines[i])
    lines[i] = value + (rest if rest[:1] in (" ", "\t") else " " + rest)
    return f"line {i + 1}: {what} {value!r}"


def mutate_line(lines, rng):
    """Applies one random mutation to the lines in place; returns what it did."""
    if not lines:
        lines.append(rng.choice(INSERTED_LINES))
        return "a lone line"
    op = rng.randrange(14)
    i = rng.randrange(len(lines))
    value, rest = split_value(lines[i])
    if op == 0:
        return set_value(lines, rng, rng.choice(BAD_VALUES), "bad number")
    if op in (1, 2):
        return set_value(lines, rng, rng.choice(ODD_VALUES), "odd value")
    if op == 3:
        comma = value.replace(".", ",", 1) if "." in value else value + ",5"
        lines[i] = comma + rest
        return f"line {i + 1}: decimal comma {comma!r}"
    if op == 4:
        del lines[i]
        return f"line {i + 1} deleted"
    if op == 5:
        lines.insert(i, lines[i])
        return f"line {i + 1} doubled"
    if op == 6:
        text = rng.choice(INSERTED_LINES)
        lines.insert(i, text)
        return f"{text!r} inserted before line {i + 1}"
    if op == 7:
        lines[i] = rng.choice([",", "/", ", comment", "/ nothing"]) + rest
        return f"line {i + 1}: null value"
    if op == 8 and i + 1 < len(lines):
        lines[i], lines[i + 1] = lines[i + 1], lines[i]
        return f"lines {i + 1} and {i + 2} swapped"
    if op == 9:
        del lines[i:]
        return f"cut after line {i}"
    if op == 10:
        lines[i] = value + "\t" + rest.lstrip()
        return f"line {i + 1}: a tab"
    if op == 11:
        lines[i] += " caf\xe9 \x01"
        return f"line {i + 1}: bytes that are not UTF-8"
    if op == 12:
        lines.append(rng.choice(["1.0", "junk", "2000.0      TEMP: again"]))
        return "a line after the last"
    j = rng.randrange(len(lines))
    lines[i] = value + split_value(lines[j])[1]
    return f"line {i + 1}: the comment of line {j + 1}"


def mutate_input(raw, rng):
    """A mutant of an input file's bytes and a description of it."""
    lines = raw.decode("latin-1").splitlines()
    notes = [mutate_line(lines, rng) for _ in range(rng.choice((1, 1, 1, 2, 2, 3)))]
    text = "\n".join(lines) + "\n"
    r = rng.random()
    if r < 0.08:
        text, note = text.replace("\n", "\r\n"), "CR LF"
    elif r < 0.12:
        text, note = "\ufeff".encode().decode("latin-1") + text, "a byte-order mark"
    elif r < 0.16:
        text, note = text.rstrip("\n"), "no final line feed"
    else:
        note = ""
    return text.encode("latin-1"), "; ".join(notes + ([note] if note else []))


def mutate_ablate(raw, rng):
    """A mutant of an ablateinput file: a bad field, a short file, CR LF."""
    lines = raw.decode("latin-1").splitlines()
    r = rng.randrange(6)
    k = rng.randrange(7)
    values = {3: ["1.0E-05", "0", "abc"], 4: ["-1.0", "0.005", "0"], 6: ["0", "1.5", "-3", "x"]}
    if r <= 2:
        value = rng.choice(values.get(k, []) + ["abc", "NaN", "-NaN", "inf", "0", "-1",
                                                 "1e400", ""])
        lines[k] = "   " + value
        note = f"line {k + 1} = {value!r}"
    elif r == 3:
        del lines[k:]
        note = f"cut after line {k}"
    elif r == 4:
        del lines[k]
        note = f"line {k + 1} deleted"
    else:
        lines[k] += " 7"
        note = f"line {k + 1}: a second number"
    end = "\r\n" if rng.random() < 0.15 else "\n"
    return (end.join(lines) + end).encode("latin-1"), note


# ---------------------------------------------------------------------------------------
# Command-line cases of dravenkoltar.

MAIN_OPTIONS = [
    ("help", ["--help"]), ("version", ["--version"]), ("h", ["-h"]), ("help-upper", ["--HELP"]),
    ("help-extra", ["--help", "x"]), ("version-help", ["--version", "--help"]),
    ("positional", ["myinput.dat"]), ("dash", ["-"]), ("empty-arg", [""]), ("dashdash", ["--"]),
    ("chec", ["--chec"]), ("check-equals", ["--check=evap_input.dat"]), ("check", ["--check"]),
    ("check-named", ["--check", "other.dat"]), ("check-two", ["--check", "evap_input.dat", "x"]),
    ("check-missing", ["--check", "missing.dat"]), ("check-dir", ["--check", "sub"]),
    ("check-help", ["--check", "--help"]), ("version-x", ["--version", "x"]),
    ("check-devnull", ["--check", "/dev/null"]),
]


def main_cases(data, rng):
    ex, cai = data["ex"], data["cai"]
    files = {"evap_input.dat": ex, "other.dat": cai, "myinput.dat": ex}
    cases = [Case("main/" + cid, "cmd", "dravenkoltar", tuple(args), files=files, dirs=("sub",))
             for cid, args in MAIN_OPTIONS]
    special = [
        ("no-input", [], {}, ()), ("check-no-input", ["--check"], {}, ()),
        ("input-is-dir", [], {}, ("evap_input.dat",)),
        ("output-is-dir", [], {"evap_input.dat": ex}, ("evap_output.dat",)),
        ("ablate-si-is-dir", [], {"evap_input.dat": ex}, ("ablateinputSi.dat",)),
        ("old-results", [], {"evap_input.dat": ex, "evap_output.dat": b"old\n",
                             "ablateinputMg.dat": b"old\n"}, ()),
        ("empty-input", [], {"evap_input.dat": b""}, ()),
        ("check-empty", ["--check"], {"evap_input.dat": b""}, ()),
    ]
    for cid, args, f, dirs in special:
        cases.append(Case("main/" + cid, "cmd", "dravenkoltar", tuple(args), files=f, dirs=dirs))
    for name in input_names(data):
        for cid, args in (("run", ()), ("check", ("--check",))):
            cases.append(Case(f"main/{cid}-{name}", "cmd", "dravenkoltar", args,
                              files={"evap_input.dat": data[name]}))
    bases = ["ex"] * 6 + ["cai"] + [n for n in input_names(data) if n.startswith("ref-")]
    for i in range(70):
        base = rng.choice(bases)
        raw, note = mutate_input(data[base], rng)
        for cid, args in (("run", ()), ("check", ("--check",))):
            cases.append(Case(f"main/mutant-{i:03d}-{cid}", "cmd", "dravenkoltar", args,
                              files={"evap_input.dat": raw}, note=f"{base}: {note}"))
    return cases


# ---------------------------------------------------------------------------------------
# Command-line cases of dravenkoltar-sweep.

SWEEP_FILES = {
    "mc.csv": b"TEMP,PH2,WTFEO\n1800,1e-4,8.5\n1850,3.2e-4,9.0\n1900,1e-3,10\n",
    "cases-case.csv": b"CASE,TEMP,DRDT\n3,1800,1\n1,1900,2\n2,2000,3\n",
    "cases-quoted.csv": b' "TEMP" , PH2 \r\n "1800" , 1e-4 \r\n   \r\n1900,1e-3\r\n',
    "cases-nan.csv": b"TEMP,PH2\ninf,1e-4\nnan,1e-4\n-nan,NaN\n",
    "cases-badcells.csv": b"TEMP,PH2\n1800,1e-4\n1800\n",
    "cases-badnum.csv": b"TEMP,PH2\n1800,abc\n",
    "cases-badname.csv": b"TEMPP,PH2\n1800,1e-4\n",
    "cases-dup.csv": b"TEMP,TEMP\n1,2\n",
    "cases-badcase.csv": b"CASE,TEMP\n0,1800\n",
    "cases-fraccase.csv": b"CASE,TEMP\n1.5,1800\n",
    "cases-empty.csv": b"",
    "cases-header.csv": b"TEMP,PH2\n",
    "cases-glued.csv": b"TEMP\n2000K\n",
    "old.csv": b"old table\n",
}

SWEEP_ACCEPTED = [
    [], ["--set", "TEMP=1800,1900,2000"], ["--set", "TEMP=lin:1500:2500:11", "--jobs", "3"],
    ["--set", "PH2=log:1e-6:1e-2:5", "--set", "TEMP=1800,2000"],
    ["--set", "TEMP=1800,2000", "--set", "PH2=1e-4,1e-3", "--jobs=2"],
    ["--set", "RADIUS=lin:0:1:11", "--jobs", "1"], ["--set", "TEMP=lin:2500:1500:3"],
    ["--set", "TEMP=1.5e3,1.5D+03,1.5+3,1500.,+1500,.15e4"],
    ["--set", "PH2=inf,nan,-nan,INF,Infinity", "--jobs", "1"],
    ["--set", "TEMP=lin:1800:2000:1"], ["--set", "TEMP=lin:0:1:11"],
    ["--base", "cai.dat", "--set", "TEMP=1800,1900"], ["--base=cai.dat"],
    ["--columns"], ["--help"], ["--version"],
    ["--set", "TEMP=lin:1500:2500:7", "--shard", "1/3"],
    ["--set", "TEMP=lin:1500:2500:7", "--shard", "2/3"],
    ["--set", "TEMP=lin:1500:2500:7", "--shard", "3/3", "--header"],
    ["--set", "TEMP=1800,1900", "--shard", "5/7"], ["--set", "TEMP=1800,1900", "--shard", "1/1"],
    ["--set", "TEMP=lin:1500:2500:5", "--output", "t.csv"], ["--output", "old.csv"],
    ["--set", "TEMP=1800,1900", "--set", "PH2=1e-6,1e-4,1e-2", "--format", "netcdf",
     "--output", "grid.nc"],
    ["--set", "TEMP=1800,1900", "--set", "PH2=1e-6,1e-4,1e-2", "--shard", "2/3",
     "--format", "netcdf", "--output", "part2.nc"],
    ["--set", "TEMP=1800", "--format", "netcdf", "--output", "one.nc"],
    ["--format", "csv"], ["--cases", "mc.csv"], ["--cases", "cases-case.csv"],
    ["--cases", "cases-quoted.csv"], ["--cases", "cases-nan.csv", "--jobs", "1"],
    ["--cases", "cases-header.csv"], ["--cases", "mc.csv", "--format", "netcdf", "--output",
                                      "c.nc"],
    ["--cases", "mc.csv", "--shard", "2/2", "--header"],
    ["--set", "WTFEO=0,5,10", "--set", "WTNA2O=0,2.5"],
    ["--set", "PTOTAL=1e-3,1,10", "--set", "PH2=0.01,2", "--jobs", "1"],
    ["--set", "MULTCA=0.5,2", "--set", "GAMMAMG=0.1,1", "--set", "NUSSELTMULT=1,1e6"],
    ["--set", "TEMP=0,-5,2000", "--set", "PTOTAL=1,0", "--jobs", "4"],
    ["--set", "WTMGO=0,10", "--set", "ACTMGO=0,1", "--jobs", "1"],
    ["--set", "TEMP=1e6,80"], ["--set", "RADIUS=100,1e-9"],
    ["--output", "."], ["--output", "nodir/x.csv"], ["--cases", "cases-empty.csv"],
]

SWEEP_REFUSED = [
    ["--set", "temp=1500"], ["--set", "TEMPP=1800"], ["--set", "TEMP"], ["--set", "=1800"],
    ["--set", "TEMP="], ["--set", "TEMP=lin:1500:2500"], ["--set", "TEMP=lin:1500:2500:0"],
    ["--set", "TEMP=lin:1:2:99999999999999999999"], ["--set", "PH2=log:-9:-1:9"],
    ["--set", "PH2=log:0:1:3"], ["--set", "TEMP=1800", "--set", "TEMP=1900"],
    ["--set", "TEMP=2000K"], ["--set", "TEMP=3*1500"], ["--set", "TEMP=,"], ["--set", "TEMP=."],
    ["--set", "TEMP=lin:inf:2:3"], ["--set", "TEMP=1800,,1900"], ["--set", "TEMP=lin:1:2:1.5"],
    ["--set", "TEMP=lin:1:2:3:4"], ["--set", "TEMP=foo:1:2:3"], ["--set", "TEMP=1e999"],
    ["--set", "TEMP=caf\udce9"], ["--set", "X" * 300 + "=1"],
    ["--cases", "mc.csv", "--set", "TEMP=1"], ["--cases", "missing.csv"],
    ["--cases", "cases-badcells.csv"], ["--cases", "cases-badnum.csv"],
    ["--cases", "cases-badname.csv"], ["--cases", "cases-dup.csv"],
    ["--cases", "cases-badcase.csv"], ["--cases", "cases-fraccase.csv"],
    ["--cases", "cases-glued.csv"], ["--cases", "mc.csv", "--cases", "mc.csv"],
    ["--base", "missing.dat"], ["--base", "bad.dat"], ["--base", "short.dat"],
    ["--base", "sub"], ["--jobs", "0"], ["--jobs", "x"], ["--jobs", "-1"], ["--jobs", "4097"],
    ["--jobs", "2", "--jobs", "3"], ["--jobs"], ["--shard", "0/3"], ["--shard", "4/3"],
    ["--shard", "1/0"], ["--shard", "a/b"], ["--shard", "1"], ["--shard", "1/2/3"],
    ["--format", "xml"], ["--format", "netcdf"], ["--format", "netcdf", "--output", "/dev/null"],
    ["--format", "NETCDF", "--output", "x.nc"], ["--jbos", "3"], ["--colums"],
    ["--Set", "TEMP=1"], ["extra"], ["-j", "3"], ["--output"], ["--output", "a", "--output", "b"],
    ["--base", "a", "--base", "b"], ["--header", "--header"], ["--columns", "x"],
    ["--help", "--jbos"], ["--set", "TEMP=1", "--columns"],
]

SWEEP_AXES = {
    "TEMP": ["1800,1900,2000", "lin:1500:2500:5", "lin:2500:1500:3", "1.5e3,1.5D+03", "2000",
             "lin:1800:2000:1", "1900,2000,2100,2200"],
    "PH2": ["log:1e-6:1e-2:5", "1e-4,1e-3", "0,1e-9,1e-8,1e-7", "log:1e-9:1e-1:3"],
    "RADIUS": ["0.01,0.05,0.25", "lin:0.1:1:4"], "PTOTAL": ["1e-3,1,10", "log:1e-4:1:3"],
    "WTFEO": ["0,5,10"], "WTNA2O": ["0,2.5,5"], "NUSSELTMULT": ["0.5,1,2"],
    "GAMMAMG": ["0.1,1"], "ALPHAMG": ["0.98,0.99"], "MULTCA": ["0.5,2"],
    "MASSGAS": ["2.016,28.96"], "ACTMGO": ["0.85,1"], "BETASI": ["0.05,0.1"],
    "WTSIO2": ["30,45,60"], "MULTAL3": ["1,10"],
}
BAD_AXES = ["lin:1500:2500", "lin:1:2:0", "log:-9:-1:3", "2000K", "1800,,1900", "", "abc",
            "lin:a:b:3", "3*1500"]


def sweep_cases(data, rng):
    files = dict(SWEEP_FILES, **{"evap_input.dat": data["ex"], "cai.dat": data["cai"],
                                 "bad.dat": data["ex"].replace(b"2000.0 ", b"2000K  ", 1),
                                 "short.dat": b"".join(data["ex"].splitlines(True)[:36])})
    accepted = list(SWEEP_ACCEPTED)
    if "tables/sweep.csv" in data:
        files["own.csv"] = data["tables/sweep.csv"]
        accepted.append(["--cases", "own.csv"])
    cases = []
    for kind, table in (("ok", accepted), ("bad", SWEEP_REFUSED)):
        for i, args in enumerate(table):
            cases.append(Case(f"sweep/{kind}-{i:03d}", "cmd", "dravenkoltar-sweep", tuple(args),
                              files=files, dirs=("sub",)))
    bases = input_names(data)
    for i in range(70):
        args, extra = random_sweep(rng, bases, data)
        cases.append(Case(f"sweep/random-{i:03d}", "cmd", "dravenkoltar-sweep", tuple(args),
                          files=dict(files, **extra)))
    return cases


def random_sweep(rng, bases, data):
    """A random sweep command line and the files it needs beyond the fixed ones."""
    args, extra, size = [], {}, 1
    for name in rng.sample(sorted(SWEEP_AXES), rng.choice((0, 1, 1, 2, 2, 3))):
        spec = rng.choice(SWEEP_AXES[name])
        if rng.random() < 0.06:
            spec = rng.choice(BAD_AXES)
        if rng.random() < 0.04:
            name = rng.choice([name.lower(), name + "X", name[:-1]])
        size *= axis_size(spec)
        if size > 150:
            break
        args += ["--set", f"{name}={spec}"]
    base = rng.choice(["ex"] * 5 + bases)
    if base != "ex" or rng.random() < 0.2:
        args += ["--base", "base.dat"]
        extra["base.dat"] = data[base]
        if rng.random() < 0.1:
            extra["base.dat"] = mutate_input(data[base], rng)[0]
    if rng.random() < 0.6:
        n = rng.choice(("1", "2", "4", "16"))
        args += rng.choice((["--jobs", n], [f"--jobs={n}"]))
    if rng.random() < 0.25:
        n = rng.randint(1, 4)
        args += ["--shard", f"{rng.randint(1, n + (rng.random() < 0.1))}/{n}"]
        if rng.random() < 0.4:
            args.append("--header")
    r = rng.random()
    if r < 0.15:
        args += ["--format", "netcdf", "--output", "out.nc"]
    elif r < 0.35:
        args += ["--output", "out.csv"]
    return shuffle_options(args, rng), extra


def axis_size(spec):
    """About how many values an axis text gives."""
    count = spec.rsplit(":", 1)[-1]
    if spec[:4] in ("lin:", "log:") and count.isdigit():
        return max(1, int(count))
    return spec.count(",") + 1


def shuffle_options(args, rng):
    """The options in a random order, each kept with the words that follow it."""
    groups = []
    for a in args:
        if groups and groups[-1][0].startswith("--") and "=" not in groups[-1][0] \
                and not a.startswith("--"):
            groups[-1].append(a)
        else:
            groups.append([a])
    if rng.random() < 0.5:
        rng.shuffle(groups)
    return [a for g in groups for a in g]


# ---------------------------------------------------------------------------------------
# Command-line cases of dravenkoltar-evolve.

EVOLVE_FILES = {
    "path.csv": b"TIME,TEMP,PH2\n0,2000,1e-4\n3600,1800,1e-4\n7200,1600,0\n",
    "path-ph2.csv": b"TIME,PH2\n0,1e-4\n600,1e-9\n1200,1e-4\n",
    "path-ptotal.csv": b"TIME,PTOTAL,TEMP\n0,1,2000\n600,0.5,1950\n",
    "path-crlf.csv": b"TIME,TEMP\r\n0,2000\r\n600,1990\r\n",
    "path-hot.csv": b"TIME,PH2\n0,2\n600,1e-4\n",
    "path-start.csv": b"TIME,TEMP\n10,2000\n600,1990\n",
    "path-order.csv": b"TIME,TEMP\n0,2000\n600,1990\n300,1980\n",
    "path-name.csv": b"TIME,TEMPP\n0,2000\n600,1990\n",
    "path-notime.csv": b"TEMP,PH2\n2000,1e-4\n1990,1e-4\n",
    "path-cell.csv": b"TIME,TEMP\n0,2000\n600,abc\n",
    "path-count.csv": b"TIME,TEMP\n0,2000\n600\n",
    "path-empty.csv": b"", "path-header.csv": b"TIME,TEMP\n",
    "path-neg.csv": b"TIME,TEMP\n0,-5\n600,1990\n",
    "old.csv": b"old table\n",
}

EVOLVE_ACCEPTED = [
    ["--until", "Mg=0.1"], ["--until", "Mg=0.1", "--at", "Mg=0.9,0.7,0.5"],
    ["--input", "cai.dat", "--until", "Mg=0.5", "--at", "Mg=lin:0.9:0.6:4", "D25MG=5"],
    ["--until", "t=3600", "--every", "600"], ["--until", "t=3600", "--points", "5"],
    ["--until=t=600"], ["--until", "Mg=0.5", "t=3600"], ["--until", "r=0.24"],
    ["--until", "Si=0.9", "--until", "Na=0.1"], ["--until", "D25MG=0.1"],
    ["--input", "cai.dat", "--until", "D29SI=4", "t=600"],
    ["--cooling", "100", "--until", "T=1900", "--every", "600"],
    ["--cooling", "-50", "--until", "T=2050"], ["--cooling", "1.5D2", "--until", "t=1200"],
    ["--path", "path.csv", "--until", "t=1e6"], ["--path", "path-ph2.csv", "--until", "Mg=0.5"],
    ["--path", "path-ptotal.csv", "--until", "t=1e5", "--every", "100"],
    ["--path", "path-crlf.csv", "--until", "T=1995"], ["--path", "path-hot.csv", "--until", "t=60"],
    ["--path", "path-neg.csv", "--until", "t=60"], ["--path", "path.csv", "--until", "T=1700"],
    ["--until", "Mg=0.5", "--method", "adams"], ["--until", "Mg=0.5", "--method", "bdf"],
    ["--until", "Mg=0.5", "--method", "auto", "--rtol", "1e-6"], ["--until", "Mg=0.5", "--rtol",
                                                                "1e-10"],
    ["--input", "cai.dat", "--delta0", "D25MG=-0.3", "D29SI=-0.2", "--until", "Mg=0.5", "D29SI=10",
     "--at", "D25MG=5,20"],
    ["--delta0", "D56FE=0.1", "--delta0", "D18O=5", "--until", "D56FE=0.2", "t=3600"],
    ["--backward", "--until", "Mg=1.2"], ["--backward", "--until", "t=1000", "--every", "250"],
    ["--backward", "--input", "cai.dat", "--until", "D25MG=0", "--delta0", "D25MG=0.5"],
    ["--backward", "--cooling", "100", "--until", "t=600"], ["--backward", "--until", "Mg=2"],
    ["--backward", "--until", "Mg=1.05"],
    ["--backward", "--until", "Mg=1.05", "--set", "TEMP=1900,2000", "--jobs", "2"],
    ["--set", "TEMP=1900", "--until", "Mg=0.1"], ["--set", "TEMP=1.9D+03", "--until", "Mg=0.5"],
    ["--set", "TEMP=1900,2000", "--set", "PH2=log:1e-6:1e-4:3", "--until", "Mg=0.1", "--at",
     "Mg=0.5", "--jobs", "2"],
    ["--set", "RADIUS=0.25,0", "--until", "Mg=0.1"],
    ["--set", "TEMP=1900,2000,2100", "--until", "Mg=0.5", "--shard", "1/2"],
    ["--set", "TEMP=1900,2000,2100", "--until", "Mg=0.5", "--shard", "2/2", "--header"],
    ["--set", "TEMP=1900,2000", "--until", "Mg=0.5", "--shard", "3/3"],
    ["--set", "MULTCA=0.5,2", "--set", "TEMP=1950", "--until", "t=3600"],
    ["--set", "PH2=2,1e-4", "--set", "TEMP=1990", "--until", "t=60", "--jobs", "3"],
    ["--until", "t=3600", "--every", "60", "--format", "netcdf", "--output", "x.nc"],
    ["--until", "Mg=0.5", "--at", "Mg=0.9,0.7", "--set", "TEMP=1900,2000", "--format", "netcdf",
     "--output", "runs.nc"],
    ["--set", "TEMP=1900,2000,2100", "--until", "Mg=0.5", "--shard", "2/2", "--format",
     "netcdf", "--output", "part.nc"],
    ["--until", "Mg=0.5", "--output", "t.csv"], ["--until", "Mg=0.5", "--output", "old.csv"],
    ["--input", "cai.dat", "--until", "Mg=0.5", "--melt", "diffusion", "--cells", "8"],
    ["--input", "cai.dat", "--set", "TEMP=1900", "--until", "Mg=0.5", "--at", "Mg=0.85",
     "--melt", "diffusion", "--cells", "12", "--profiles", "prof.csv"],
    ["--until", "t=600", "--melt", "diffusion", "--cells", "5", "--format", "netcdf",
     "--output", "z.nc", "--profiles", "p.csv"],
    ["--until", "Mg=0.8", "--melt", "diffusion", "--cells", "4", "--set", "TEMP=1900,2000"],
    ["--until", "Mg=0.5", "--melt", "well-mixed"], ["--until", "t=60", "--melt", "diffusion",
                                                    "--cells", "2"],
    ["--columns"], ["--columns", "--melt", "diffusion"], ["--help"], ["--version"],
    ["--until", "t=1e9"], ["--cooling", "100", "--until", "t=1e6"],
    ["--set", "TEMP=1000", "--until", "Mg=0.1"], ["--set", "RADIUS=0", "--until", "Mg=0.1"],
    ["--set", "WTMGO=0", "--until", "t=60"], ["--set", "MASSMG=1e-300", "--until", "t=60"],
    ["--set", "PH2=2", "--until", "t=60"], ["--until", "Mg=0.1", "--at", "Mg=0.05"],
    ["--until", "t=60", "--at", "D25MG=0"], ["--until", "Mg=0.1", "--until", "Mg=0.2"],
    ["--until", "Mg=0.5", "--at", "D25MG=lin:0:0.3:4", "D29SI=log:0.1:0.4:3"],
    ["--input", "cai.dat", "--until", "Mg=0.5", "--set", "WTNA2O=1e-4", "--at", "Na=0.5"],
    ["--until", "t=3600", "--points", "4", "--every", "1000", "--at", "Mg=0.99"],
]

EVOLVE_REFUSED = [
    [], ["--until"], ["--until", "Mg=2"], ["--until", "Mg=0"], ["--until", "Mg=1"],
    ["--until", "t=1e21"], ["--until", "t=-5"], ["--until", "T=1900"], ["--until", "Xx=0.5"],
    ["--until", "mg=0.5"], ["--until", "D25MG=-1000"], ["--until", "D25MG=0"],
    ["--until", "t=nan"], ["--until", "t=inf"], ["--until", "t=1e999"], ["--until", "t=3600s"],
    ["--until", "t"], ["--until", "=5"], ["--until", "Mg=0.5", "--points", "5"],
    ["--until", "t=60", "--points", "0"], ["--until", "t=60", "--points", "x"],
    ["--cooling", "100", "--path", "path.csv", "--until", "t=60"],
    ["--backward", "--path", "path.csv", "--until", "t=60"],
    ["--backward", "--method", "adams", "--until", "t=60"],
    ["--backward", "--at", "Mg=0.5", "--until", "t=60"], ["--backward", "--until", "Mg=0.5"],
    ["--method", "adam", "--until", "t=60"], ["--method", "rk4", "--until", "t=60"],
    ["--method", "adams", "--melt", "diffusion", "--until", "t=60"],
    ["--cells", "10", "--until", "t=60"], ["--profiles", "p.csv", "--until", "t=60"],
    ["--melt", "diffusion", "--cells", "1", "--until", "t=60"],
    ["--melt", "diffusion", "--cells", "100001", "--until", "t=60"],
    ["--melt", "diffusion", "--cells", "x", "--until", "t=60"],
    ["--melt", "mixed", "--until", "t=60"],
    ["--melt", "diffusion", "--profiles", "p.csv", "--set", "TEMP=1900,2000", "--until", "t=60"],
    ["--set", "TEMP=1900", "--path", "path.csv", "--until", "t=60"],
    ["--set", "PH2=1e-5", "--path", "path-ph2.csv", "--until", "t=60"],
    ["--set", "TEMP=1900", "--set", "TEMP=2000", "--until", "t=60"],
    ["--set", "temp=1900", "--until", "t=60"], ["--set", "TEMP=19OO", "--until", "t=60"],
    ["--shard", "1/2", "--until", "t=60"], ["--header", "--until", "t=60"],
    ["--set", "TEMP=1900,2000", "--shard", "3/2", "--until", "t=60"],
    ["--rtol", "2", "--until", "t=60"], ["--rtol", "0", "--until", "t=60"],
    ["--rtol", "-1e-8", "--until", "t=60"], ["--every", "0", "--until", "t=60"],
    ["--every", "-5", "--until", "t=60"], ["--every", "x", "--until", "t=60"],
    ["--rtol", "1e-6", "--rtol", "1e-7", "--until", "t=60"],
    ["--input", "a.dat", "--input", "b.dat", "--until", "t=60"], ["--jbos", "--until", "t=60"],
    ["--untill", "t=60"], ["--input", "missing.dat", "--until", "t=60"],
    ["--input", "bad.dat", "--until", "t=60"], ["--path", "missing.csv", "--until", "t=60"],
    ["--input", "cai.dat", "--at", "Fe=0.5", "--until", "Mg=0.5"],
    ["--input", "cai.dat", "--until", "Na=0.5"],
    ["--delta0", "D26MG=1", "--until", "t=60"], ["--delta0", "D25MG=1", "--delta0", "D25MG=2",
                                                 "--until", "t=60"],
    ["--delta0", "D25MG=-1000", "--until", "t=60"], ["--at", "D25MG=-1001", "--until", "t=60"],
    ["--at", "Mg=lin:0.9:0.1:100001", "--until", "t=60"], ["--at", "Mg=1.5", "--until", "t=60"],
    ["--at", "Mg=", "--until", "t=60"], ["--at", "Mg=log:-1:0.5:3", "--until", "t=60"],
    ["--input", "cai.dat", "--set", "WTSIO2=0.1", "--melt", "diffusion", "--cells", "5",
     "--until", "Mg=0.5"],
    ["--format", "netcdf", "--until", "t=60"], ["--format", "xml", "--until", "t=60"],
    ["--set", "TEMP=2000,1900", "--cooling", "100", "--until", "T=1950"],
    ["--jobs", "0", "--until", "t=60"], ["--jobs", "4097", "--until", "t=60"],
    ["extra", "--until", "t=60"], ["--cooling", "nan", "--until", "t=60"],
    ["--cooling", "100", "--until", "T=2000"], ["--cooling", "100", "--until", "T=2100"],
    ["--output", "nodir/x.csv", "--until", "t=60"],
    ["--columns", "--until", "t=60"], ["--version", "x"],
] + [["--path", name, "--until", "t=60"] for name in sorted(EVOLVE_FILES)
     if name.startswith("path-") and name[5:-4] in
     ("start", "order", "name", "notime", "cell", "count", "empty", "header")]

EVOLVE_STOPS = ["Mg=0.5", "Mg=0.8", "t=3600", "t=600", "Si=0.9", "Na=0.5", "r=0.245",
                "D25MG=0.2", "O=0.95", "Ca=0.9999", "D29SI=0.1", "Al=0.99999", "Fe=0.7"]
EVOLVE_AT = ["Mg=0.9,0.7", "Mg=lin:0.95:0.6:3", "D25MG=0.05,0.1", "Si=0.95", "Na=log:0.9:0.1:3",
             "D29SI=0.01", "O=0.99", "D18O=0.05"]


def evolve_cases(data, rng):
    files = dict(EVOLVE_FILES, **{"evap_input.dat": data["ex"], "cai.dat": data["cai"],
                                  "bad.dat": data["ex"].replace(b"2000.0 ", b"2000K  ", 1)})
    cases = []
    for kind, table in (("ok", EVOLVE_ACCEPTED), ("bad", EVOLVE_REFUSED)):
        for i, args in enumerate(table):
            cases.append(Case(f"evolve/{kind}-{i:03d}", "cmd", "dravenkoltar-evolve",
                              tuple(args), files=files))
    for i in range(80):
        args, extra = random_evolve(rng, data)
        cases.append(Case(f"evolve/random-{i:03d}", "cmd", "dravenkoltar-evolve", tuple(args),
                          files=dict(files, **extra)))
    return cases


def random_evolve(rng, data):
    """A random trajectory command line and the files it needs beyond the fixed ones."""
    args, extra = [], {}
    base = rng.choice(["ex"] * 4 + input_names(data))
    if base != "ex":
        args += ["--input", "start.dat"]
        extra["start.dat"] = data[base]
    diffusion = rng.random() < 0.15
    backward = not diffusion and rng.random() < 0.1
    stops = (["Mg=1.1", "t=600", "D25MG=-0.1"] if backward else
             ["Mg=0.8", "t=600"] if diffusion else EVOLVE_STOPS)
    chosen = rng.sample(stops, rng.choice((1, 1, 2)))
    args += ["--until"] + chosen + random_evolve_rows(rng, chosen, backward)
    args += random_evolve_solver(rng, diffusion, backward)
    set_args, grid = random_evolve_set(rng)
    args += set_args
    if diffusion:
        args += ["--melt", "diffusion", "--cells", rng.choice(["3", "6", "10"])]
        if not grid and rng.random() < 0.5:
            args += ["--profiles", "prof.csv"]
    r = rng.random()
    if r < 0.1:
        args += ["--format", "netcdf", "--output", "out.nc"]
    elif r < 0.25:
        args += ["--output", "out.csv"]
    if rng.random() < 0.06:  # a typo
        i = rng.randrange(len(args))
        args[i] = args[i][:-1] if len(args[i]) > 3 else args[i] + "x"
    return shuffle_options(args, rng), extra


def random_evolve_rows(rng, stops, backward):
    """--at, --every and --points options of a random trajectory."""
    args = []
    timed = any(s.startswith("t=") for s in stops)
    if not backward and rng.random() < 0.4:
        args += ["--at", rng.choice(EVOLVE_AT)]
    if timed and rng.random() < 0.3:
        args += ["--every", rng.choice(["60", "300", "1e3"])]
    if timed and rng.random() < 0.2:
        args += ["--points", rng.choice(["3", "7"])]
    return args


def random_evolve_solver(rng, diffusion, backward):
    """--method, --rtol, --cooling and --delta0 options of a random trajectory."""
    args = []
    if not diffusion and rng.random() < 0.3:
        args += ["--method", rng.choice(["auto", "adams", "bdf"] if not backward else ["bdf"])]
    if rng.random() < 0.2:
        args += ["--rtol", rng.choice(["1e-6", "1e-7", "1e-9"])]
    if rng.random() < 0.12:
        args += ["--cooling", rng.choice(["100", "-50", "20"])]
    if rng.random() < 0.15:
        args += ["--delta0", rng.choice(["D25MG=-0.3", "D29SI=0.5", "D18O=1"])]
    return args


def random_evolve_set(rng):
    """(--set options of a random trajectory, whether they make a table of runs)."""
    r = rng.random()
    if r < 0.25:
        args = ["--set", rng.choice(["TEMP=1900,2000", "PH2=log:1e-6:1e-4:3", "RADIUS=0.1,0.25",
                                     "MULTCA=lin:0.5:2:3"])]
        if rng.random() < 0.5:
            args += ["--jobs", rng.choice(["1", "3", "8"])]
        if rng.random() < 0.25:
            n = rng.randint(1, 3)
            args += ["--shard", f"{rng.randint(1, n)}/{n}"]
            if rng.random() < 0.5:
                args.append("--header")
        return args, True
    if r < 0.4:
        return ["--set", rng.choice(["TEMP=1950", "PH2=1e-5", "NUSSELTMULT=2",
                                     "GAMMAMG=0.5"])], False
    return [], False


# ---------------------------------------------------------------------------------------
# Command-line cases of dravenkoltar-ablate.

ABLATE_ACCEPTED = [
    ["Mg"], ["Mg", "Mg25"], ["Si", "Si29"], ["Fe", "Fe56"], ["O", "O18"], ["Na"], ["Ca"], ["Al"],
    ["Mg", "--until", "t=60"], ["Mg", "Mg25", "--until", "F=0.995"],
    ["Si", "--until", "r=0.249"], ["Mg", "--cells", "20"], ["Mg", "--rtol", "1e-6"],
    ["Mg", "Mg25", "--output", "mg.csv"], ["Mg", "--until=t=60"],
    ["Mg", "Mg25", "--profiles", "p.csv", "--cells", "10", "--until", "t=30"],
    ["Na", "--profiles", "p.csv", "--cells", "6", "--until", "t=10", "--output", "na.csv"],
    ["Mg", "Mg25", "--format", "netcdf", "--output", "mg.nc"],
    ["Si", "--format", "netcdf", "--output", "si.nc", "--until", "t=20"],
    ["Mg", "--until", "t=1e9", "--cells", "20"], ["Mg", "--format", "csv"],
    ["--columns"], ["--help"], ["--version"], ["--cells", "2", "Mg", "--until", "t=5"],
    ["cai/Mg", "cai/Mg25", "--until", "F=0.9"], ["cai/Si", "cai/Si29", "--until", "r=0.1125"],
]

ABLATE_REFUSED = [
    [], ["missing.dat"], ["Mg", "Si29"], ["Mg", "Mg25", "Si"], ["Mg", "--until", "F=2"],
    ["Mg", "--until", "F=0"], ["Mg", "--until", "r=1"], ["Mg", "--until", "x=1"],
    ["Mg", "--until", "t=-1"], ["Mg", "--until", "t=nan"], ["Mg", "--cells", "1"],
    ["Mg", "--cells", "100001"], ["Mg", "--rtol", "0"], ["Mg", "--rtol", "x"], ["Mg", "--jbos"],
    ["Mg", "--format", "netcdf"], ["Mg", "--format", "xml"], ["cai/Fe"], ["cai/Fe", "cai/Fe56"],
    ["Mg", "--until", "t=1", "--until", "t=2"], ["Mg", "--output", "a", "--output", "b"],
    ["Mg", "--until"], ["sub"], ["Mg", "--untl", "t=1"], ["--colums"], ["Mg", "--until", "F=0.5",
                                                                         "r=0.2"],
    ["Mg", "--output", "nodir/x.csv"],
]


def ablate_path(token):
    """'Mg' -> ablateinputMg.dat, 'cai/Mg' -> cai/ablateinputMg.dat; other words unchanged."""
    prefix, _, element = token.rpartition("/")
    if element in ELEMENTS:
        return (prefix + "/" if prefix else "") + f"ablateinput{element}.dat"
    return token


def ablate_cases(data, rng):
    files = {f"ablateinput{e}.dat": data[f"ex/ablateinput{e}.dat"] for e in ELEMENTS}
    files.update({f"cai/ablateinput{e}.dat": data[f"cai/ablateinput{e}.dat"] for e in ELEMENTS})
    cases = []
    for kind, table in (("ok", ABLATE_ACCEPTED), ("bad", ABLATE_REFUSED)):
        for i, args in enumerate(table):
            cases.append(Case(f"ablate/{kind}-{i:03d}", "cmd", "dravenkoltar-ablate",
                              tuple(ablate_path(a) for a in args), files=files, dirs=("sub",)))
    runs = sorted({k.split("/")[0] for k in data if k.endswith("/ablateinputMg.dat")})
    for i in range(40):
        cases.append(random_ablate(f"ablate/random-{i:03d}", rng, data, runs))
    for i in range(25):
        run, element = rng.choice(runs), rng.choice(ELEMENTS)
        raw, note = mutate_ablate(data[f"{run}/ablateinput{element}.dat"], rng)
        cases.append(Case(f"ablate/mutant-{i:03d}", "cmd", "dravenkoltar-ablate",
                          ("a.dat", "--until", "t=30", "--cells", "20"), files={"a.dat": raw},
                          note=f"{run}/ablateinput{element}.dat: {note}"))
    return cases


def random_ablate(cid, rng, data, runs):
    run = rng.choice(runs)
    pair = rng.choice([("Mg", "Mg25"), ("Si", "Si29"), ("Fe", "Fe56"), ("O", "O18"), ("Na",),
                       ("Ca",), ("Al",), ("Mg",), ("Si",)])
    files = {f"ablateinput{e}.dat": data[f"{run}/ablateinput{e}.dat"] for e in pair}
    args = [f"ablateinput{e}.dat" for e in pair]
    args += ["--until", rng.choice(["t=30", "t=120", "F=0.999", "F=0.99", "r=0.2499",
                                    "t=1e9"])]
    if rng.random() < 0.5:
        args += ["--cells", rng.choice(["5", "20", "50"])]
    if rng.random() < 0.2:
        args += ["--rtol", rng.choice(["1e-6", "1e-8"])]
    r = rng.random()
    if r < 0.15:
        args += ["--format", "netcdf", "--output", "out.nc"]
    elif r < 0.35:
        args += ["--output", "out.csv"]
    if rng.random() < 0.2:  # a profile at every row: a short run
        args[args.index("--until") + 1] = rng.choice(["t=30", "F=0.999"])
        args += ["--profiles", "prof.csv"] + (["--cells", "8"] if "--cells" not in args else [])
    return Case(cid, "cmd", "dravenkoltar-ablate", tuple(shuffle_options(args, rng)),
                files=files, note=f"the files of {run}")


# ---------------------------------------------------------------------------------------
# Python cases: each a snippet whose value (an expression, or `result` of statements) is
# serialised. `ex` and `cai` are the example and the CAI-like input, read in the work dir.

PY_SIMPLE = [
    "dk.Inputs.read('evap_input.dat')", "cai", "dk.Inputs.example()", "dk.Inputs()",
    "dk.Inputs.fields()", "ex.to_dict()", "ex.text()",
    "[ex.is_null(n) for n in dk.Inputs.fields()]", "ex.is_null('XX')",
    "dk.Inputs.from_text(open('evap_input.dat').read())",
    "dk.Inputs.from_text(open('evap_input.dat', 'rb').read())", "dk.Inputs.from_text(None)",
    "dk.Inputs.from_text(5)", "dk.Inputs.from_text('\\ud800')", "dk.Inputs.from_text('')",
    "dk.Inputs.from_text(',\\n' * 37).to_dict()",
    "[dk.Inputs.from_text(',\\n' * 37).is_null(n) for n in dk.Inputs.fields()]",
    "ex.replace(TEMP=1800.0)", "ex.replace(temp=1800.0)", "ex.replace(TEMP='x')",
    "ex.replace(TEMP=1800.0, PH2=0.0).text()", "ex.TEMPP",
    "ex.TEMP = 1.0", "dk.Inputs.read('missing.dat')", "dk.Inputs.read('.')",
    "ex.write('out.dat'); result = dk.Inputs.read('out.dat')",
    "cai.write('sub/cai-copy.dat')",
    "[pickle.loads(pickle.dumps(ex, p)).to_dict() for p in range(6)]",
    "dk.compute(ex)", "dk.compute(cai)", "dk.compute(ex, RADIUS=-0.25)",
    "dk.compute(ex, PH2=2.0)", "dk.compute(ex, TEMP=float('nan'))", "dk.compute(ex, temp=1.0)",
    "dk.compute(ex, TEMP='1800')", "dk.compute(ex)['NOPE']", "dk.compute(ex).NOPE",
    "dk.compute(ex).report()", "list(dk.compute(ex))", "len(dk.compute(ex))",
    "dk.compute(ex).DRDT", "dk.compute(ex)['XMELT_NA2O']",
    "pickle.loads(pickle.dumps(dk.compute(ex), 5))", "dk.compute(5)",
    "dk.compute(ex, TEMP=80.0)", "dk.compute(ex, TEMP=1e6)", "dk.compute(ex, RADIUS=100.0)",
    "dk.columns()", "dk.columns('sweep')", "dk.columns('record')", "dk.columns('evolve')",
    "dk.columns('ablate')", "dk.columns('xyz')", "dk.columns()[1].unit",
    "dict(dk.ATOMIC_MASSES)", "dk.__version__", "sorted(dk.__all__)",
    "issubclass(dk.InputError, ValueError)", "issubclass(dk.InputWarning, UserWarning)",
]

PY_SWEEP = [
    "dk.sweep(ex, TEMP=np.linspace(1800.0, 2200.0, 5), PH2=np.logspace(-6.0, -2.0, 3))",
    "dk.sweep(ex, jobs=1, TEMP=[1800.0, 2000.0], PH2=[1e-4, 1e-3])",
    "dk.sweep(ex, jobs=3, grid=False, TEMP=[1800.0, 1900.0, 2000.0], PH2=[1e-4, 1e-3, 1e-2])",
    "dk.sweep(ex, shard=(2, 3), TEMP=np.linspace(1500.0, 2500.0, 7))",
    "dk.sweep(ex, shard=(5, 7), TEMP=[1800.0, 1900.0])",
    "dk.sweep(ex, columns=['DRDT', 'JNA'], TEMP=[1800.0, 2000.0], WTFEO=[0.0, 5.0])",
    "dk.sweep(ex, columns='DRDT', TEMP=[1800.0])",
    "dk.sweep(ex, TEMP=[1800.0, 2000.0], PH2=[1e-4, 1e-3]).to_pandas()",
    "dk.sweep(ex, TEMP=[1800.0, 2000.0], PH2=[1e-4, 1e-3]).to_xarray()",
    "dk.sweep(ex, grid=False, TEMP=[1800.0, 2000.0], PH2=[1e-4, 1e-3]).to_xarray()",
    "dk.sweep(ex, shard=(1, 2), TEMP=[1800.0, 1900.0, 2000.0]).to_xarray()",
    "dk.sweep(cai, MULTCA=[0.5, 2.0], GAMMAMG=[0.1, 1.0])",
    "dk.sweep(ex, RADIUS=[-1.0, 0.25], TEMP=[0.0, 2000.0])",
    "dk.sweep(ex, PH2=[0.5, 2.0], PTOTAL=[1.0, 0.1])",
    "dk.concat([dk.sweep(ex, shard=(k, 3), TEMP=np.linspace(1500.0, 2500.0, 7)) "
    "for k in (1, 2, 3)])",
    "dk.concat([dk.sweep(ex, shard=(1, 2), TEMP=[1.0, 2.0, 3.0])] * 2)",
    "dk.sweep(ex)", "dk.sweep(ex, TEMP=[])", "dk.sweep(ex, TEMP=[float('nan')])",
    "dk.sweep(ex, TEMP=[float('inf')])", "dk.sweep(ex, TEMP=[[1.0]])",
    "dk.sweep(ex, grid=False, TEMP=[1.0, 2.0], PH2=[1.0])", "dk.sweep(ex, jobs=0, TEMP=[1.0])",
    "dk.sweep(ex, jobs=5000, TEMP=[1.0])", "dk.sweep(ex, jobs=10**30, TEMP=[1.0])",
    "dk.sweep(ex, shard=(0, 2), TEMP=[1.0])", "dk.sweep(ex, shard=(3, 2), TEMP=[1.0])",
    "dk.sweep(ex, shard='1/2', TEMP=[1.0])", "dk.sweep(ex, TEMP=['1800'])",
    "dk.sweep(ex, TEMP=[1 + 2j])", "dk.sweep(ex, TEMP=[None])", "dk.sweep(ex, temp=[1.0])",
    "dk.sweep(ex, columns=['NOPE'], TEMP=[1.0])", "dk.sweep(ex, grid=1, TEMP=[1.0])",
    "dk.sweep(ex, TEMP=np.array([1800, 1900], dtype=np.int32))",
]

PY_EVOLVE = [
    "dk.evolve(ex, until={'Mg': 0.1}, at={'Mg': [0.9, 0.7, 0.5]})",
    "dk.evolve(cai, until={'Mg': 0.5}, at={'Mg': 'lin:0.9:0.6:4', 'D25MG': [5.0]})",
    "dk.evolve(ex, until='t=3600', every=600.0)", "dk.evolve(ex, until=['t=3600'], points=5)",
    "dk.evolve(ex, until={'t': 3600.0, 'Mg': 0.5}, method='adams')",
    "dk.evolve(ex, until={'Mg': 0.5}, method='bdf', rtol=1e-6)",
    "dk.evolve(ex, cooling=100.0, until={'T': 1900.0}, every=600.0)",
    "dk.evolve(ex, path={'TIME': [0, 600, 3600], 'TEMP': [2000, 1900, 1850]}, until='t=1e6')",
    "dk.evolve(ex, path='path.csv', until={'Mg': 0.5})",
    "dk.evolve(cai, until={'Mg': 0.5, 'D29SI': 10.0}, at={'D25MG': [5.0, 20.0]}, "
    "delta0={'D25MG': -0.3, 'D29SI': -0.2})",
    "dk.evolve(cai, until='D25MG=0', delta0='D25MG=0.5', backward=True)",
    "dk.evolve(ex, until={'t': 1000.0}, every=250.0, backward=True)",
    "dk.evolve(ex.replace(RADIUS=1e-3, PTOTAL=1e-12, PH2=0.0), until={'t': 1e9})",
    "dk.evolve(ex.replace(RADIUS=0.0), until={'Mg': 0.1})",
    "dk.evolve(ex.replace(PH2=2.0), until={'t': 60.0})",
    "dk.evolve(ex, until={'Mg': 0.1}, at={'Mg': [0.05]})",
    "dk.evolve(cai.replace(TEMP=1900.0), until={'Mg': 0.5}, melt='diffusion', cells=8, "
    "profiles=True)",
    "dk.evolve(ex, until={'t': 600.0}, melt='diffusion', cells=5)",
    "dk.evolve(ex, until={'Mg': 0.5}).to_pandas()",
    "dk.evolve(ex, until={'Mg': 0.5}, at={'Mg': [0.8]}).to_xarray()",
    "dk.evolve(ex)", "dk.evolve(ex, until={'Mg': 2.0})", "dk.evolve(ex, until='Mg=2')",
    "dk.evolve(ex, until={'t': 60.0}, method='adam')",
    "dk.evolve(ex, until={'t': 60.0}, method=3)",
    "dk.evolve(ex, until={'t': 60.0}, method='adams', backward=True)",
    "dk.evolve(ex, until={'t': 60.0}, rtol=2.0)", "dk.evolve(ex, until={'t': 60.0}, rtol='x')",
    "dk.evolve(ex, until={'t': 60.0}, every='x')",
    "dk.evolve(ex, until={'t': 60.0}, cooling=100.0, path='path.csv')",
    "dk.evolve(ex, until={'T': 1900.0})", "dk.evolve(ex, until={'Mg': 0.5}, points=5)",
    "dk.evolve(ex, until={'t': 60.0}, path='missing.csv')",
    "dk.evolve(ex, until={'t': 60.0}, delta0={'D26MG': 1.0})",
    "dk.evolve(ex, until={'t': 60.0}, melt='diffusion', cells=1)",
    "dk.evolve(ex, until={'t': 60.0}, melt='diffusion', cells=2.5)",
    "dk.evolve(ex, until={'t': 60.0}, melt='mixed')",
    "dk.evolve(cai, until={'Mg': 0.5}, at={'Fe': [0.5]})",
]

PY_MANY = [
    "dk.evolve_many(ex, TEMP=[1900.0, 2000.0], PH2=[1e-6, 1e-5, 1e-4], until={'Mg': 0.1}, "
    "at={'Mg': [0.5]}, jobs=2)",
    "dk.evolve_many(ex, grid=False, MULTCA=[0.5, 2.0], TEMP=[1950.0, 2000.0], "
    "until={'t': 3600.0})",
    "dk.evolve_many(ex, RADIUS=[0.25, 0.0], until={'Mg': 0.1})",
    "dk.evolve_many(ex, TEMP=[1900.0, 2000.0, 2100.0], shard=(2, 2), until={'Mg': 0.5})",
    "dk.evolve_many(ex, TEMP=[1900.0, 2000.0], until={'Mg': 0.8}, melt='diffusion', cells=4)",
    "dk.evolve_many(ex, TEMP=[1900.0, 2000.0], until={'Mg': 0.5}).to_pandas()",
    "dk.evolve_many(ex, TEMP=[2000.0, 1900.0], cooling=100.0, until={'T': 1950.0})",
    "dk.evolve_many(ex, TEMP=[1900.0], path='path.csv', until={'t': 60.0})",
    "dk.evolve_many(ex, TEMP=[1990.0], PH2=[2.0, 1e-4], until={'t': 60.0})",
    "dk.evolve_many(ex, TEMP=[1900.0, 2000.0], until={'Mg': 1.05}, backward=True)",
    "dk.evolve_many(ex, until={'t': 60.0})", "dk.evolve_many(ex, TEMP=[], until={'t': 60.0})",
]

PY_ABLATE = [
    "dk.ablate('ablateinputMg.dat')",
    "dk.ablate('ablateinputMg.dat', heavy='ablateinputMg25.dat', until={'F': 0.99}, "
    "profiles=True)",
    "dk.ablate('ablateinputSi.dat', heavy='ablateinputSi29.dat', until='t=60', cells=20)",
    "dk.ablate('ablateinputNa.dat', until={'r': 0.249}, rtol=1e-6)",
    "dk.ablate('ablateinputMg.dat', until={'t': 1e9}, cells=20)",
    "dk.ablate({'FINISHMIN': 3.94632, 'D': 1.20669e-05, 'RADIUS': 0.25, "
    "'ABLATIONRATE': -1.05584e-05, 'BETA': 0.396495, 'DTAU': 9.14301e-08, "
    "'REPORTINTERVAL': 500}, until='t=30')",
    "dk.ablate({'FINISHMIN': 3.94632, 'D': 1.20669e-05, 'RADIUS': 0.25, "
    "'ABLATIONRATE': -1.05584e-05, 'BETA': 0.005, 'DTAU': 9.14301e-08, "
    "'REPORTINTERVAL': 500}, until='t=30')",
    "dk.ablate({'FINISHMIN': 3.94632, 'D': 1.20669e-05, 'RADIUS': 0.25, "
    "'ABLATIONRATE': -1.05584e-05, 'BETA': -1.0, 'DTAU': 9.14301e-08, "
    "'REPORTINTERVAL': 500})",
    "dk.ablate({'FINISHMIN': 3.94632, 'NOPE': 1.0})",
    "dk.ablate({'REPORTINTERVAL': 1.5})",
    "dk.ablate('ablateinputMg.dat', until={'t': 30.0}).to_pandas()",
    "dk.ablate('missing.dat')", "dk.ablate('ablateinputFe.dat', heavy='ablateinputSi29.dat')",
    "dk.ablate('ablateinputMg.dat', until=['t=1', 't=2'])",
    "dk.ablate('ablateinputMg.dat', cells='x')", "dk.ablate('ablateinputMg.dat', cells=1)",
    "dk.ablate('ablateinputMg.dat', until={'F': 2.0})", "dk.ablate('cai/ablateinputFe.dat')",
]

PY_LOAD = [
    ("tables/sweep.csv", "dk.load('sweep.csv')"), ("tables/grid.nc", "dk.load('grid.nc')"),
    ("tables/part3.nc", "dk.load(['part1.nc', 'part2.nc', 'part3.nc'])"),
    ("tables/part3.nc", "dk.load('part*.nc')"),
    ("tables/part3.nc", "dk.load(['part1.nc', 'part3.nc'])"),
    ("tables/traj.csv", "dk.load('traj.csv')"), ("tables/traj.nc", "dk.load('traj.nc')"),
    ("tables/runs.nc", "dk.load('runs.nc')"), ("", "dk.load('missing.nc')"),
    ("", "dk.sweep(ex, TEMP=[1800.0, 2000.0], PH2=[1e-4, 1e-3]).to_xarray().to_netcdf('s.nc'); "
         "result = dk.load('s.nc')"),
]

PY_INVERSE = [
    "dk.fit(cai, free={'TEMP': (1700, 2100), 't': (10, 5000)}, "
    "targets={'D25MG': (4.455688989782227, 0.1), 'WTMGO': (10.927713851228406, 0.2)})",
    "dk.fit(cai, free={'TEMP': (1800, 1900)}, targets={'D25MG': (4.4, 0.1)}, "
    "until={'t': 400.0})",
    "dk.fit(ex, free={'PH2': (1e-5, 1e-3, 'log')}, targets={'D25MG': (0.2, 0.02)}, "
    "until={'t': 20000.0}, rtol=1e-8)",
    "dk.fit(cai, free={'delta0:D25MG': (-1, 1), 't': (10, 1000)}, "
    "targets={'D25MG': (4.0, 0.1), 'D29SI': (1.5, 0.1)})",
    "dk.fit(cai, free={'TEMP': (1800, 1900)}, targets={'D25MG': (4.4, 0.1)}, "
    "until={'Mg': 0.5}, row='Mg=0.8')",
    "dk.sample(cai, {'TEMP': (1800.0, 1900.0)}, {'D25MG': (4.455688989782227, 0.1)}, "
    "until={'t': 400.0}, walkers=4, steps=6, seed=1)",
    "dk.sample(cai, {'TEMP': (1800.0, 1900.0), 'PH2': (1e-5, 1e-3, 'log')}, "
    "{'D25MG': (4.4, 0.1)}, until={'t': 400.0}, walkers=4, steps=4, seed=2, vectorize=False)",
    "dk.sample(cai, {'TEMP': (1800.0, 1900.0)}, {'D25MG': (4.4, 0.1)}, until={'t': 400.0}, "
    "walkers=4, steps=4, seed=3, priors=lambda v: -((v['TEMP'] - 1850.0) / 20.0) ** 2)",
    "dk.fit(cai, free={'TEMPP': (1800, 1900)}, targets={'D25MG': (4.4, 0.1)}, "
    "until={'t': 400.0})",
    "dk.fit(cai, free={'TEMP': (1800, 1900)}, targets={'D25MGX': (4.4, 0.1)}, "
    "until={'t': 400.0})",
    "dk.fit(cai, free={'TEMP': (-5, 1900)}, targets={'D25MG': (4.4, 0.1)}, "
    "until={'t': 400.0})",
    "dk.fit(cai, free={'t': (10, 100)}, targets={'D25MG': (4.4, 0.1)}, until={'t': 400.0})",
    "dk.fit(cai, free={'TEMP': (1800, 1900)}, targets={'D25MG': (4.4, 0.1)})",
    "dk.sample(cai, {'TEMP': (1800.0, 1900.0)}, {'D25MG': (4.4, 0.1)}, until={'t': 400.0}, "
    "walkers=3, steps=4, seed=1)",
]

PY_RUN = [
    "dk.run('.')", "os.mkdir('d'); result = dk.run('d')", "dk.run('nonexistent')",
]


def python_cases(data, rng):
    files = {"evap_input.dat": data["ex"], "cai.dat": data["cai"],
             "path.csv": EVOLVE_FILES["path.csv"], "sub/.keep": b""}
    files.update({f"ablateinput{e}.dat": data[f"ex/ablateinput{e}.dat"] for e in ELEMENTS})
    files["cai/ablateinputFe.dat"] = data["cai/ablateinputFe.dat"]
    cases = []
    groups = (("basic", PY_SIMPLE), ("sweep", PY_SWEEP), ("evolve", PY_EVOLVE),
              ("many", PY_MANY), ("ablate", PY_ABLATE), ("inverse", PY_INVERSE),
              ("run", PY_RUN))
    for group, codes in groups:
        for i, code in enumerate(codes):
            # fit runs the points of different durations or start δ on threads of its own:
            # their warnings come in any order.
            cases.append(Case(f"py/{group}-{i:03d}", "py", code=code, files=files,
                              any_order=group == "inverse"))
    for i, (need, code) in enumerate(PY_LOAD):
        if need and need not in data:
            continue
        tables = {k.split("/", 1)[1]: v for k, v in data.items() if k.startswith("tables/")}
        cases.append(Case(f"py/load-{i:03d}", "py", code=code, files=dict(files, **tables)))
    for name in input_names(data):
        cases.append(Case(f"py/compute-{name}", "py", code="dk.compute(dk.Inputs.read('x.dat'))",
                          files=dict(files, **{"x.dat": data[name]})))
    for i in range(16):
        raw, note = mutate_input(data["ex"], rng)
        code = rng.choice(["dk.Inputs.read('x.dat')", "dk.compute(dk.Inputs.read('x.dat'))",
                           "dk.Inputs.from_text(open('x.dat', 'rb').read()).text()"])
        cases.append(Case(f"py/mutant-{i:03d}", "py", code=code,
                          files=dict(files, **{"x.dat": raw}), note="ex: " + note))
    for i in range(4):
        raw, note = mutate_input(data["ex"], rng)
        cases.append(Case(f"py/run-mutant-{i:03d}", "py", code="dk.run('d')",
                          files=dict(files, **{"d/evap_input.dat": raw}), note="ex: " + note))
    return cases


def all_cases(data, seed):
    rng = random.Random(seed)
    cases = (main_cases(data, rng) + sweep_cases(data, rng) + evolve_cases(data, rng) +
             ablate_cases(data, rng) + python_cases(data, rng))
    ids = [c.id for c in cases]
    assert len(ids) == len(set(ids)), "case ids must be unique"
    return cases


# ---------------------------------------------------------------------------------------
# Running a case in a fresh directory.

def program_env():
    return {"PATH": "/usr/bin:/bin", "LC_ALL": "C", "LANG": "C", "TZ": "UTC",
            "HOME": "/nonexistent"}


def run_program(build, program, args, cwd):
    """(status, stdout, stderr) of one program of a build, argv[0] its bare name."""
    exe = os.path.join(build, program)
    if not os.access(exe, os.X_OK):
        return "no program", b"", f"{exe}: no such program".encode()
    try:
        p = subprocess.run([program, *args], executable=exe, cwd=cwd, env=program_env(),
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=TIMEOUT)
        return p.returncode, p.stdout, p.stderr
    except subprocess.TimeoutExpired as e:
        return "timeout", e.stdout or b"", e.stderr or b""


def populate(top, case):
    for d in case.dirs:
        os.makedirs(os.path.join(top, d), exist_ok=True)
    for name, content in case.files.items():
        path = os.path.join(top, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(content)


def snapshot(top):
    """Every file and directory under top: name -> bytes, a large file's digest, or a marker."""
    out = {}
    for root, dirs, files in os.walk(top):
        dirs.sort()
        rel = os.path.relpath(root, top)
        prefix = "" if rel == "." else rel + "/"
        for d in dirs:
            out[prefix + d + "/"] = "<directory>"
        for name in sorted(files):
            path = os.path.join(root, name)
            if os.path.islink(path):
                out[prefix + name] = "<link to " + os.readlink(path) + ">"
            elif os.path.isfile(path):
                content = read_bytes(path)
                if len(content) > BIG_FILE:
                    content = ("big", len(content), hashlib.sha256(content).hexdigest(),
                               content[:65536])
                out[prefix + name] = content
            else:
                out[prefix + name] = "<special file>"
    return out


def normaliser(workdir, build):
    """A function that writes the work and build directories as <WORKDIR> and <BUILD>."""
    subs = []
    for path, label in ((workdir, b"<WORKDIR>"), (build, b"<BUILD>")):
        for p in {os.path.abspath(path), os.path.realpath(path)}:
            subs.append((os.fsencode(p), label))
    subs.sort(key=lambda s: -len(s[0]))

    def norm(value):
        if not isinstance(value, bytes):
            return value
        for old, new in subs:
            value = value.replace(old, new)
        return value
    return norm


def execute(case, build, python):
    """The Outcome of a case run by one build."""
    with tempfile.TemporaryDirectory(prefix="dk-compare-") as tmp:
        populate(tmp, case)
        py = None
        if case.kind == "cmd":
            status, out, err = run_program(build, case.program, case.args, tmp)
        else:
            status, out, err, py = run_python(build, python, case.code, tmp)
        files = snapshot(tmp)
        norm = normaliser(tmp, build)
    return Outcome(status, norm(out), norm(err), {k: norm(v) for k, v in files.items()}, py)


def run_python(build, python, code, workdir):
    """(status, stdout, stderr, serialised call) of a Python snippet run against a build."""
    fd, result_path = tempfile.mkstemp(prefix="dk-compare-", suffix=".pickle")
    os.close(fd)
    env = dict(program_env(), PYTHONPATH=os.path.join(build, "python"),
               PYTHONDONTWRITEBYTECODE="1", PYTHONHASHSEED="0", OPENBLAS_NUM_THREADS="1",
               OMP_NUM_THREADS="1", MPLBACKEND="Agg")
    try:
        p = subprocess.run([python, "-B", "-s", "-c", PY_WORKER, result_path, workdir, build],
                           cwd=workdir, env=env, input=code.encode(), capture_output=True,
                           timeout=TIMEOUT)
        status, out, err = p.returncode, p.stdout, p.stderr
        raw = read_bytes(result_path)
        py = pickle.loads(raw) if raw else None
    except subprocess.TimeoutExpired as e:
        status, out, err, py = "timeout", e.stdout or b"", e.stderr or b"", None
    finally:
        os.unlink(result_path)
    return status, out, err, py


# The program run in the Python subprocess: it runs one snippet with its standard output
# and error, warnings and exception captured, and pickles the result in builtin types.
PY_WORKER = r'''
import collections.abc, ctypes, os, pickle, struct, sys, tempfile, types, warnings
import numpy as np

result_path, workdir, build = sys.argv[1:4]
SUBS = sorted({(p, "<WORKDIR>") for p in (workdir, os.path.realpath(workdir))} |
              {(p, "<BUILD>") for p in (build, os.path.realpath(build))}, key=lambda s: -len(s[0]))
SKIP = {"seconds", "seconds_in_trajectories"}   # the wall-clock times of dk.sample
PRELUDE = "ex = dk.Inputs.read('evap_input.dat')\ncai = dk.Inputs.read('cai.dat')\n"


def norm(s):
    for old, new in SUBS:
        s = s.replace(old, new)
    return s


def normb(b):
    for old, new in SUBS:
        b = b.replace(os.fsencode(old), new.encode())
    return b


def fields(x, depth, skip=()):
    """(name, value) of the public data attributes of x, by name."""
    out = []
    for name in dir(x):
        if name.startswith("_") or name in SKIP or name in skip:
            continue
        try:
            value = getattr(x, name)
        except Exception as e:
            out.append((name, ("attribute error", type(e).__name__)))
            continue
        if not callable(value):
            out.append((name, canon(value, depth + 1)))
    return out


def canon_exception(e, depth):
    return ("exception", type(e).__name__, [c.__name__ for c in type(e).__mro__],
            norm(str(e)), fields(e, depth, skip={"args"}))


def canon_pandas(x, depth):
    kind = type(x).__name__
    if kind == "DataFrame":
        columns = [(canon(c, depth + 1), str(x.dtypes.iloc[i]),
                    canon(x.iloc[:, i].to_numpy(), depth + 1)) for i, c in enumerate(x.columns)]
        return ("DataFrame", canon_pandas(x.index, depth + 1), columns,
                canon(dict(x.attrs), depth + 1))
    if kind == "Series":
        return ("Series", canon(x.name, depth + 1), str(x.dtype), canon_pandas(x.index, depth),
                canon(x.to_numpy(), depth + 1))
    if "Index" in kind:
        return ("Index", kind, canon(list(x.names), depth + 1), canon(x.to_numpy(), depth + 1))
    return ("repr", norm(repr(x)))


def canon_variable(v, depth):
    return ("Variable", list(map(str, v.dims)), canon(v.values, depth + 1),
            canon(dict(v.attrs), depth + 1))


def canon_xarray(x, depth):
    kind = type(x).__name__
    if kind == "Dataset":
        return ("Dataset", [(str(k), int(n)) for k, n in x.sizes.items()],
                [(str(k), canon_variable(v, depth)) for k, v in x.coords.items()],
                [(str(k), canon_variable(v, depth)) for k, v in x.data_vars.items()],
                canon(dict(x.attrs), depth + 1))
    if kind == "DataArray":
        return ("DataArray", canon(x.name, depth + 1), canon_variable(x.variable, depth),
                [(str(k), canon_variable(v, depth)) for k, v in x.coords.items()])
    return ("repr", norm(repr(x)))


def canon(x, depth=0):
    """x in builtin types: floats by their bits, arrays by dtype, shape and bytes, mappings
    by their items in order, other objects by their public data attributes."""
    if x is None or isinstance(x, bool):
        return x
    if isinstance(x, float):
        return ("float", struct.pack("<d", x))
    if isinstance(x, int):
        return ("int", int(x))
    if isinstance(x, str):
        return ("str", norm(x))
    if isinstance(x, (bytes, bytearray, memoryview)):
        return ("bytes", normb(bytes(x)))
    if isinstance(x, np.ndarray):
        if x.dtype.hasobject:
            return ("objarray", x.shape, [canon(v, depth + 1) for v in x.ravel().tolist()])
        return ("ndarray", x.dtype.str, x.shape, np.ascontiguousarray(x).tobytes())
    if isinstance(x, np.generic):
        return ("npscalar", x.dtype.str, x.tobytes())
    if isinstance(x, BaseException):
        return canon_exception(x, depth)
    if depth > 12:
        return ("repr", norm(repr(x)))
    module = type(x).__module__ or ""
    if module.startswith("pandas"):
        return canon_pandas(x, depth)
    if module.startswith("xarray"):
        return canon_xarray(x, depth)
    if isinstance(x, tuple) and hasattr(x, "_fields"):
        return ("object", fields(x, depth))
    if isinstance(x, (list, tuple)):
        return ("seq", [canon(v, depth + 1) for v in x])
    if isinstance(x, (set, frozenset)):
        return ("set", sorted((canon(v, depth + 1) for v in x), key=repr))
    if isinstance(x, collections.abc.Mapping):
        items = [(canon(k, depth + 1), canon(v, depth + 1)) for k, v in x.items()]
        keys = {k for k in x.keys() if isinstance(k, str)}
        return ("map", items, fields(x, depth, skip=keys))
    if isinstance(x, (type, types.ModuleType)) or callable(x):
        return ("callable", getattr(x, "__qualname__", type(x).__name__))
    return ("object", fields(x, depth))


def run_snippet(code, namespace):
    exec(PRELUDE, namespace)
    try:
        compiled = compile(code, "<case>", "eval")
    except SyntaxError:
        exec(compile(code, "<case>", "exec"), namespace)
        return namespace.get("result")
    return eval(compiled, namespace)


def main():
    code = sys.stdin.read()
    out = {}
    libc = ctypes.CDLL(None)
    with tempfile.TemporaryFile() as fo, tempfile.TemporaryFile() as fe:
        sys.stdout.flush(); sys.stderr.flush()
        saved = os.dup(1), os.dup(2)
        os.dup2(fo.fileno(), 1); os.dup2(fe.fileno(), 2)
        try:
            with warnings.catch_warnings(record=True) as caught:
                warnings.simplefilter("always")
                try:
                    import dravenkoltar as dk
                    value = run_snippet(code, {"dk": dk, "np": np, "os": os, "pickle": pickle})
                except BaseException as e:
                    out["error"] = canon_exception(e, 0)
                else:
                    out["result"] = canon(value)
            out["warnings"] = [(w.category.__name__, norm(str(w.message))) for w in caught]
        finally:
            sys.stdout.flush(); sys.stderr.flush(); libc.fflush(None)
            os.dup2(saved[0], 1); os.dup2(saved[1], 2)
        fo.seek(0); fe.seek(0)
        out["stdout"], out["stderr"] = normb(fo.read()), normb(fe.read())
    with open(result_path, "wb") as f:
        pickle.dump(out, f, protocol=4)


main()
'''


# ---------------------------------------------------------------------------------------
# Comparing two outcomes.

def compare(case, ref, new):
    """(category, detail lines): accepted / refused identical, message changed, different."""
    if case.kind == "cmd":
        return compare_command(case, ref, new)
    return compare_python(case, ref, new)


def compare_command(case, ref, new):
    refused = ref.status in REFUSED.get(case.program, ())
    diffs = unfinished(ref, new)
    if ref.status != new.status:
        diffs.append(f"status: {ref.status} (reference), {new.status} (new)")
    diffs += text_diff("stdout", ref.stdout, new.stdout)
    diffs += file_diffs(ref.files, new.files)
    message = ref.stderr != new.stderr
    if diffs or (message and not refused):
        return "different", diffs + text_diff("stderr", ref.stderr, new.stderr)
    if message:
        return "message", message_lines(ref.stderr, new.stderr)
    return ("refused" if refused else "accepted"), []


def unfinished(ref, new):
    """A case that timed out or whose program is missing proves nothing: a difference."""
    return [f"{label}: {o.status}" for label, o in (("reference", ref), ("new build", new))
            if o.status in ("timeout", "no program")]


def compare_python(case, ref, new):
    diffs = unfinished(ref, new)
    if ref.status != new.status:
        diffs.append(f"interpreter status: {ref.status} (reference), {new.status} (new)")
    diffs += text_diff("interpreter stdout", ref.stdout, new.stdout)
    diffs += text_diff("interpreter stderr", ref.stderr, new.stderr)
    diffs += file_diffs(ref.files, new.files)
    r, n = ref.py, new.py
    if r is None or n is None:
        missing = [label for label, x in (("the reference", r), ("the new build", n)) if x is None]
        return "different", diffs + ["the call did not finish in " + " and ".join(missing)]
    for key in ("warnings", "stdout", "stderr"):
        a, b = r[key], n[key]
        if key == "warnings" and case.any_order:
            a, b = sorted(a), sorted(b)
        if a != b:
            diffs += value_diff(key, a, b)
    re_, ne = r.get("error"), n.get("error")
    if re_ is None and ne is None:
        if not same(r["result"], n["result"]):
            diffs += value_diff("result", r["result"], n["result"])
        return ("different" if diffs else "accepted"), diffs
    if re_ is None or ne is None:
        diffs += value_diff("outcome", r.get("error", r.get("result")),
                            n.get("error", n.get("result")))
        return "different", diffs
    return compare_exceptions(re_, ne, diffs)


def compare_exceptions(ref, new, diffs):
    """Two raised exceptions: the type (and its builtin bases) and data attributes must
    match; the message and the text attributes may change."""
    _, rtype, rmro, rmsg, rattrs = ref
    _, ntype, nmro, nmsg, nattrs = new
    bases = [c for c in rmro if hasattr(builtins, c)]
    if rtype != ntype or not set(bases) <= set(nmro):
        diffs.append(f"exception type: {rtype} {rmro} (reference), {ntype} {nmro} (new)")
    rdata = [(k, v) for k, v in rattrs if not is_text(v)]
    ndata = [(k, v) for k, v in nattrs if not is_text(v)]
    if not same(("object", rdata), ("object", ndata)):
        diffs += value_diff("exception attributes", ("object", rdata), ("object", ndata))
    rtext = [(k, v) for k, v in rattrs if is_text(v)]
    ntext = [(k, v) for k, v in nattrs if is_text(v)]
    changed = rmsg != nmsg or rtext != ntext
    texts = (exception_text(rtype, rmsg, rtext), exception_text(ntype, nmsg, ntext))
    if diffs:
        return "different", diffs + (message_lines(*texts) if changed else [])
    if changed:
        return "message", message_lines(*texts)
    return "refused", []


def is_text(value):
    return isinstance(value, tuple) and value[:1] == ("str",)


def exception_text(kind, message, texts):
    extra = "".join(f"\n  .{k} = {v[1]!r}" for k, v in texts)
    return f"{kind}: {message}{extra}".encode("utf-8", "backslashreplace")


def named(x):
    """A canonical mapping or object as a dict of its public names, else None."""
    if not isinstance(x, tuple) or not x:
        return None
    if x[0] == "object":
        return dict(x[1])
    if x[0] == "map" and all(is_text(k) for k, _ in x[1]):
        return dict([(k[1], v) for k, v in x[1]] + list(x[2]))
    return None


def same(a, b):
    """Canonical values equal; a mapping and an object of the same public names and values
    (a dict that became a bound class, a namedtuple that became one) count as equal."""
    if a == b:
        return True
    na, nb = named(a), named(b)
    if na is not None and nb is not None and (a[0] != b[0] or a[0] == "object"):
        return na.keys() == nb.keys() and all(same(na[k], nb[k]) for k in na)
    if isinstance(a, (list, tuple)) and isinstance(b, (list, tuple)) and len(a) == len(b):
        return all(same(x, y) for x, y in zip(a, b))
    return False


# ---------------------------------------------------------------------------------------
# Showing differences.

def as_text(content):
    return content.decode("utf-8", "backslashreplace") if isinstance(content, bytes) \
        else str(content)


def excerpt_diff(a_lines, b_lines):
    """A unified diff of two line lists, limited to the region where they differ."""
    start = 0
    while start < min(len(a_lines), len(b_lines)) and a_lines[start] == b_lines[start]:
        start += 1
    end = 0
    while end < min(len(a_lines), len(b_lines)) - start and a_lines[-1 - end] == b_lines[-1 - end]:
        end += 1
    lo = max(0, start - 3)
    a = a_lines[lo:len(a_lines) - end][:400]
    b = b_lines[lo:len(b_lines) - end][:400]
    diff = list(difflib.unified_diff(a, b, "reference", "new", lineterm="", n=3))
    if lo:
        diff.insert(2, f"(from line {lo + 1})")
    if len(diff) > DIFF_LINES:
        diff = diff[:DIFF_LINES] + [f"... ({len(diff) - DIFF_LINES} more diff lines)"]
    return ["    " + (line if len(line) < 300 else line[:300] + f"... ({len(line)} characters)")
            for line in diff]


def cell_diff(a_lines, b_lines):
    """The differing cells of two tables with the same CSV header and line count, or None."""
    header = a_lines[0].split(",") if a_lines else []
    if len(header) < 4 or a_lines[0] != b_lines[0] or len(a_lines) != len(b_lines):
        return None
    out = []
    for n, (a, b) in enumerate(zip(a_lines, b_lines), 1):
        cells_a, cells_b = a.split(","), b.split(",")
        if a == b or len(cells_a) != len(header) or len(cells_b) != len(header):
            if a != b:
                return None
            continue
        out += [f"    line {n}, column {name}: {x} (reference), {y} (new)"
                for name, x, y in zip(header, cells_a, cells_b) if x != y]
    if len(out) > DIFF_LINES:
        out = out[:DIFF_LINES] + [f"    ... ({len(out) - DIFF_LINES} more cells)"]
    return out


def text_diff(label, a, b):
    if a == b:
        return []
    a_lines, b_lines = as_text(a).split("\n"), as_text(b).split("\n")
    cells = cell_diff(a_lines, b_lines)
    if cells is not None:
        return [f"{label} (the table's cells that differ):"] + cells
    return [f"{label}:"] + excerpt_diff(a_lines, b_lines)


def file_diffs(ref_files, new_files):
    out = []
    for name in sorted(set(ref_files) | set(new_files)):
        a, b = ref_files.get(name), new_files.get(name)
        if a == b:
            continue
        if a is None or b is None:
            out.append(f"file {name}: only in the " + ("new build" if a is None else "reference"))
        elif isinstance(a, tuple) or isinstance(b, tuple):
            out += big_diff(name, a, b)
        elif a.startswith(b"\x89HDF") or b.startswith(b"\x89HDF"):
            out += netcdf_diff(name, a, b)
        elif b"\0" in a or b"\0" in b:
            out.append(f"file {name}: binary, {len(a)} against {len(b)} bytes, first "
                       f"difference at byte {first_difference(a, b)}")
        else:
            out += text_diff(f"file {name}", a, b)
    return out


def big_diff(name, a, b):
    """Two contents of a file of which one is larger than BIG_FILE."""
    def head(c):
        return c[3] if isinstance(c, tuple) else c[:65536]

    def size(c):
        return c[1] if isinstance(c, tuple) else len(c)
    line = f"file {name}: {size(a)} against {size(b)} bytes, other SHA-256"
    if head(a).startswith(b"\x89HDF") or b"\0" in head(a) or head(a) == head(b):
        return [line + (", the same first 64 KiB" if head(a) == head(b) else "")]
    return text_diff(line + "; their first 64 KiB", head(a), head(b))


def first_difference(a, b):
    n = min(len(a), len(b))
    return next((i for i in range(n) if a[i] != b[i]), n)


def netcdf_diff(name, a, b):
    """The differing bytes of two NetCDF files, shown as the diff of their ncdump."""
    head = (f"file {name}: NetCDF, {len(a)} against {len(b)} bytes, first difference at "
            f"byte {first_difference(a, b)}")
    dumps = []
    for content in (a, b):
        with tempfile.TemporaryDirectory(prefix="dk-compare-nc-") as tmp:
            path = os.path.join(tmp, os.path.basename(name))
            with open(path, "wb") as f:
                f.write(content)
            try:
                p = subprocess.run(["ncdump", path], capture_output=True, cwd=tmp, timeout=60)
                dumps.append(p.stdout.replace(os.fsencode(tmp), b"<WORKDIR>"))
            except (OSError, subprocess.TimeoutExpired) as e:
                return [head, f"    (ncdump failed: {e})"]
    if dumps[0] == dumps[1]:
        return [head + "; ncdump shows the same header, attributes and values"]
    return [head + "; ncdump:"] + excerpt_diff(as_text(dumps[0]).split("\n"),
                                               as_text(dumps[1]).split("\n"))


def message_lines(ref_text, new_text):
    def indent(text):
        return as_text(text).rstrip("\n").replace("\n", "\n               ")
    return ["  reference: " + indent(ref_text), "  new:       " + indent(new_text)]


def value_diff(label, a, b):
    """The paths at which two canonical values differ, each with both values."""
    out = []
    walk_diff(a, b, label, out)
    if not out:
        return [f"{label}:"] + excerpt_diff(render(a), render(b))
    if len(out) > DIFF_LINES:
        out = out[:DIFF_LINES] + [f"... ({len(out) - DIFF_LINES} more)"]
    return ["  " + line for line in out]


def pairs(x):
    """A list of (name, value) pairs as a dict, else None."""
    if isinstance(x, list) and all(isinstance(p, tuple) and len(p) == 2 and
                                   isinstance(p[0], str) for p in x):
        return dict(x)
    return None


def walk_diff(a, b, path, out):
    if len(out) > DIFF_LINES or same(a, b):
        return
    na, nb = named(a), named(b)
    if na is None or nb is None:
        na, nb = pairs(a), pairs(b)
    if na is not None and nb is not None:
        before = len(out)
        for k in list(na) + [k for k in nb if k not in na]:
            if k not in nb or k not in na:
                out.append(f"{path}.{k}: only in the " + ("reference" if k in na else "new build"))
            else:
                walk_diff(na[k], nb[k], f"{path}.{k}", out)
        if len(out) == before:
            out.append(f"{path}: the same names and values in another order")
        return
    if isinstance(a, tuple) and a[:1] in (("str",), ("int",), ("float",), ("bytes",)):
        out.append(f"{path}: {short(a)} (reference), {short(b)} (new)")
        return
    if is_array(a) and is_array(b) and a[1:3] == b[1:3]:
        return array_diff(a, b, path, out)
    if isinstance(a, (list, tuple)) and isinstance(b, (list, tuple)) and len(a) == len(b) \
            and (not isinstance(a, tuple) or a[:1] == b[:1]):
        for i, (x, y) in enumerate(zip(a, b)):
            walk_diff(x, y, f"{path}[{i}]", out)
        return
    out.append(f"{path}: {short(a)} (reference), {short(b)} (new)")


def is_array(x):
    return isinstance(x, tuple) and len(x) == 4 and x[0] == "ndarray"


def array_diff(a, b, path, out):
    """The elements of two arrays of one dtype and shape whose bytes differ."""
    _, dtype, shape, da = a
    size = np.dtype(dtype).itemsize
    ea = np.frombuffer(da, dtype=np.uint8).reshape(-1, size) if size else None
    eb = np.frombuffer(b[3], dtype=np.uint8).reshape(-1, size) if size else None
    if ea is None or ea.shape != eb.shape:
        out.append(f"{path}: {dtype} arrays of {len(da)} and {len(b[3])} bytes")
        return
    bad = np.flatnonzero((ea != eb).any(axis=1))
    for flat in bad[:10]:
        index = np.unravel_index(flat, shape) if shape else ()
        x, y = (element_text(d, dtype, flat) for d in (da, b[3]))
        out.append(f"{path}[{', '.join(map(str, index))}]: {x} (reference), {y} (new)")
    if len(bad) > 10:
        out.append(f"{path}: {len(bad) - 10} more elements differ, of {ea.shape[0]}")


def element_text(data, dtype, i):
    v = np.frombuffer(data, dtype=np.dtype(dtype))[i]
    return float_text(struct.pack("<d", float(v))) if np.dtype(dtype).kind == "f" else repr(v)


def short(x):
    text = " ".join(line.strip() for line in render(x))
    return text if len(text) < 200 else text[:200] + "..."


def float_text(bits):
    v = struct.unpack("<d", bits)[0]
    return f"nan (bits {bits[::-1].hex()})" if math.isnan(v) else repr(v)


def array_lines(x, pad):
    _, dtype, shape, data = x
    lines = [f"{pad}ndarray {dtype} {tuple(shape)}"]
    try:
        values = np.frombuffer(data, dtype=np.dtype(dtype)).ravel()
    except (TypeError, ValueError):
        return lines + [pad + "  " + data.hex()]
    for i, v in enumerate(values[:2000]):
        text = float_text(struct.pack("<d", float(v))) if values.dtype.kind == "f" else repr(v)
        lines.append(f"{pad}  [{i}] {text}")
    if len(values) > 2000:
        lines.append(f"{pad}  ... {len(values) - 2000} more, sha256 "
                     f"{hashlib.sha256(data).hexdigest()}")
    return lines


def render(x, indent=0):
    """Lines of text of a canonical value, for the diffs of the report."""
    pad = "  " * indent
    if isinstance(x, list):
        return [line for i, v in enumerate(x) for line in [f"{pad}[{i}]"] + render(v, indent + 1)]
    if not (isinstance(x, tuple) and x and isinstance(x[0], str)):
        return [pad + repr(x)]
    tag = x[0]
    if tag == "float":
        return [pad + float_text(x[1])]
    if tag in ("int", "str", "bytes") and len(x) == 2:
        return [pad + line for line in repr(x[1]).split("\\n")] if tag != "int" \
            else [pad + repr(x[1])]
    if tag == "ndarray" and len(x) == 4:
        return array_lines(x, pad)
    if tag in ("map", "object"):
        lines = []
        pairs = x[1] + (x[2] if tag == "map" else [])
        for k, v in pairs:
            key = render(k)[0] if not isinstance(k, str) else "." + k
            lines += [f"{pad}{key}:"] + render(v, indent + 1)
        return lines or [pad + "{}"]
    if tag == "exception":
        return [f"{pad}{x[1]}: {x[3]}"] + render(("object", x[4]), indent + 1)
    if tag in ("seq", "set"):
        return [pad + tag] + render(x[1], indent + 1)
    return [pad + tag] + [line for v in x[1:] for line in render(v, indent + 1)]


# ---------------------------------------------------------------------------------------
# The run and its report.

def run_all(cases, builds, jobs, python):
    """{(case id, build index): Outcome}, on a pool of worker processes."""
    results = {}
    with concurrent.futures.ProcessPoolExecutor(max_workers=jobs) as pool:
        futures = {}
        for case in sorted(cases, key=lambda c: c.kind != "py"):   # the slow ones first
            for i, build in enumerate(builds):
                futures[pool.submit(execute, case, build, python)] = (case.id, i)
        for done, future in enumerate(concurrent.futures.as_completed(futures), 1):
            results[futures[future]] = future.result()
            if sys.stderr.isatty():
                print(f"\r{done} of {len(futures)} runs", end="", file=sys.stderr, flush=True)
    if sys.stderr.isatty():
        print(file=sys.stderr)
    return results


def report(cases, results):
    """Prints the differences and the summary; returns the number of DIFFERENT cases."""
    counts = {kind: dict.fromkeys(CATEGORIES, 0) for kind in ("cmd", "py")}
    messages, different = [], []
    for case in cases:
        category, details = compare(case, results[case.id, 0], results[case.id, 1])
        counts[case.kind][category] += 1
        if category == "message":
            messages.append((case, details))
        elif category == "different":
            different.append((case, details))
    for title, items in (("message changed", messages), ("DIFFERENT", different)):
        for case, details in items:
            print(f"{title} {case.id}: {case_text(case)}")
            if case.note:
                print(f"  input: {case.note}")
            for line in details:
                print("  " + line)
            print()
    for kind, label in (("cmd", "commands"), ("py", "python")):
        c = counts[kind]
        print(f"{label}: {c['accepted']} accepted identical, {c['refused']} refused identical, "
              f"{c['message']} refused message changed, {c['different']} DIFFERENT")
    return counts["cmd"]["different"] + counts["py"]["different"]


def case_text(case):
    text = case.text()
    return text if len(text) < 300 else text[:300] + "..."


def select(cases, patterns):
    if not patterns:
        return cases
    return [c for c in cases if any(p in c.id or p in c.text() for p in patterns)]


def parse_args(argv):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("reference", help="the reference build directory (the old code)")
    p.add_argument("new", nargs="?", help="the build directory to check against it")
    p.add_argument("--jobs", "-j", type=int, default=os.cpu_count() or 1,
                   help="worker processes (default: the processors)")
    p.add_argument("-k", action="append", default=[], metavar="PATTERN",
                   help="only the cases whose id or command contains PATTERN (repeatable)")
    p.add_argument("--list", action="store_true", help="list the cases and exit")
    p.add_argument("--seed", type=int, default=20240501, help="the mutations' random seed")
    p.add_argument("--source", help="the source tree of the inputs (default: the reference's)")
    p.add_argument("--python", default="/usr/bin/python3", help="the Python interpreter")
    args = p.parse_args(argv)
    if not args.list and not args.new:
        p.error("give the reference and the new build directory")
    return args


def main(argv=None):
    sys.stdout.reconfigure(errors="backslashreplace")
    args = parse_args(argv)
    ref = os.path.abspath(args.reference)
    data = read_sources(args.source or source_of(ref), ref)
    cases = select(all_cases(data, args.seed), args.k)
    if args.list:
        for case in cases:
            print(f"{case.id}\t{case.text()}" + (f"\t[{case.note}]" if case.note else ""))
        return 0
    builds = [ref, os.path.abspath(args.new)]
    for build in builds:
        missing = [p for p in PROGRAMS if not os.access(os.path.join(build, p), os.X_OK)]
        if missing or not os.path.isdir(os.path.join(build, "python", "dravenkoltar")):
            print(f"warning: {build} lacks {', '.join(missing) or 'the Python module'}",
                  file=sys.stderr)
    start = time.monotonic()
    results = run_all(cases, builds, max(1, args.jobs), args.python)
    different = report(cases, results)
    print(f"{len(cases)} cases in {time.monotonic() - start:.1f} s")
    return 1 if different else 0


if __name__ == "__main__":
    sys.exit(main())
