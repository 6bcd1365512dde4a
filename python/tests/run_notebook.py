"""Runs a notebook from its first cell to its last with nbclient (the "python3" kernel) in
a directory of its own; any cell's error fails, naming the cell.

    run_notebook.py NOTEBOOK            the check: the numbers of every code cell's text
                                        output must be those stored in the notebook
    run_notebook.py --write NOTEBOOK    stores the outputs of the run in the notebook

The notebook is kept with its outputs, so that a code host shows the plots and numbers
before anyone runs it; the check compares the numbers, not the JSON (images, execution
counts and the addresses Python prints of objects vary from run to run)."""

import re
import sys
import tempfile

import nbclient
import nbformat

# No numbers of the results: an object's address in its repr ("<Line2D at 0x7f...>"), and
# where a warning was raised (the kernel's file of the cell: "/tmp/ipykernel_81/12.py:1").
ADDRESS = re.compile(r"\bat 0x[0-9a-fA-F]+|/\S+\.py:\d+")
NUMBER = re.compile(r"[-+]?(?:\d+\.\d*|\.\d+|\d+)(?:[eE][-+]?\d+)?|\bnan\b|\binf\b")


def executed(path):
    nb = nbformat.read(path, as_version=4)
    with tempfile.TemporaryDirectory() as where:
        client = nbclient.NotebookClient(nb, timeout=600, kernel_name="python3",
                                         record_timing=False,
                                         resources={"metadata": {"path": where}})
        client.execute()
    return nb


def text_of(cell):
    """The text a code cell showed: its printed streams and its results' plain text."""
    parts = []
    for out in cell.get("outputs", []):
        if out.get("output_type") == "stream":
            parts.append(out.get("text", ""))
        elif "data" in out and "text/plain" in out["data"]:
            parts.append(out["data"]["text/plain"])
    return ADDRESS.sub("", "".join(parts))


def numbers_of(cell):
    return NUMBER.findall(text_of(cell))


def check(path):
    stored = nbformat.read(path, as_version=4)
    code = [c for c in stored.cells if c.cell_type == "code"]
    assert all(c.get("outputs") for c in code if c.source.strip()), (
        f"{path} is stored without the outputs of some cells: regenerate it with the CMake "
        "target tutorial")
    ran = [c for c in executed(path).cells if c.cell_type == "code"]
    for k, (old, new) in enumerate(zip(code, ran), start=1):
        assert numbers_of(old) == numbers_of(new), (
            f"{path}, code cell {k}: the stored output says\n{text_of(old)}\nthe run says\n"
            f"{text_of(new)}\nregenerate it with the CMake target tutorial")
    print(f"{path}: {len(code)} code cells ran, their numbers those stored")


def write(path):
    nb = executed(path)
    for cell in nb.cells:
        cell.get("metadata", {}).pop("execution", None)
    nbformat.write(nb, path)
    print(f"{path}: written with its outputs")


if __name__ == "__main__":
    if sys.argv[1] == "--write":
        write(sys.argv[2])
    else:
        check(sys.argv[1])
