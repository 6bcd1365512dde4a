"""Files the module reads whole are read no further than 64 MiB, as the programs read an
input file; load() refuses a CSV table cut short or malformed, naming the line."""
import subprocess
import sys

import pytest

import dravenkoltar as dk

TOO_LARGE = "cannot read /dev/zero: File too large (more than 64 MiB)"
ENDLESS = [
    "dk.ablate('/dev/zero')",
    "dk.load('/dev/zero')",
    "dk.evolve(dk.Inputs.example(), until={'t': 1.0}, path='/dev/zero')",
    "dk.evolve_many(dk.Inputs.example(), TEMP=[2000.0], until={'t': 1.0}, path='/dev/zero')",
]


@pytest.mark.parametrize("call", ENDLESS)
def test_an_endless_file_is_refused_at_64_mib(call):
    # In a child whose address space is held to 1 GiB: a reader without a bound fails
    # there with a MemoryError instead of growing the interpreter.
    code = (f"import resource; resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))\n"
            f"import dravenkoltar as dk\n"
            f"try:\n    {call}\nexcept Exception as e:\n"
            f"    print(type(e).__name__, e)\n")
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True)
    assert done.stdout == f"ValueError {TOO_LARGE}\n", done.stderr


def test_the_bound_is_64_mib(tmp_path):
    from dravenkoltar import _files

    path = tmp_path / "sparse"
    with open(path, "wb") as f:
        f.truncate(64 << 20)
    assert len(_files.read(path)) == 64 << 20
    with open(path, "ab") as f:
        f.write(b"x")
    with pytest.raises(ValueError) as e:
        _files.read(path)
    assert str(e.value) == f"cannot read {path}: File too large (more than 64 MiB)"
    # A table that is a regular file is read whole: a large sweep's CSV table loads.
    assert len(_files.read_table(path)) == (64 << 20) + 1


TABLE = "TIME,F_MG,D25MG\n0,1,0\n1988.859130324,0.9,0.052767\n6196.3322,0.7,nan\n"
MALFORMED = [
    ("cut in the middle of a line", TABLE[:-5],
     "line 4 ends without a line feed: the table is cut short: '6196.3322,0.7'"),
    ("a row of fewer cells", TABLE.replace("0.9,0.052767", "0.9"),
     "line 3 has 2 cells, the header 3: '1988.859130324,0.9'"),
    ("a row of more cells", TABLE.replace("0,1,0\n", "0,1,0,5\n"),
     "line 2 has 4 cells, the header 3: '0,1,0,5'"),
    ("a blank line", TABLE + "\n", "line 5 has 1 cells, the header 3: ''"),
    ("a word", TABLE.replace("0.052767", "abc"), "line 3, column D25MG: 'abc' is not a number"),
    ("an empty cell", TABLE.replace(",0.7,", ",,"), "line 4, column F_MG: '' is not a number"),
    ("NA", TABLE.replace(",0.7,", ",NA,"), "line 4, column F_MG: 'NA' is not a number"),
    ("an empty file", "", "an empty file, no table"),
]


@pytest.mark.parametrize("what,text,message", MALFORMED, ids=[c[0] for c in MALFORMED])
def test_a_malformed_table_is_refused_naming_its_line(tmp_path, what, text, message):
    path = tmp_path / "t.csv"
    path.write_text(text)
    with pytest.raises(ValueError) as e:
        dk.load(path)
    assert str(e.value) == f"{path}: {message}"


def test_a_whole_table_loads_as_before(tmp_path):
    path = tmp_path / "t.csv"
    path.write_text(TABLE)
    df = dk.load(path)
    assert df["TIME"].tolist()[1] == 1988.859130324 and df["D25MG"].isna().tolist()[-1]
    assert df.attrs["units"]["D25MG"] == "permil"
