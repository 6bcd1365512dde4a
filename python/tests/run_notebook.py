"""Runs a notebook from its first cell to its last with nbclient (the "python3" kernel) in
a directory of its own; any cell's error fails, naming the cell. The notebook in the source
tree stays as it is, without outputs."""

import sys
import tempfile

import nbclient
import nbformat


def main(path):
    nb = nbformat.read(path, as_version=4)
    for cell in nb.cells:
        if cell.cell_type == "code":
            assert not cell.get("outputs") and cell.get("execution_count") is None, (
                f"{path} is stored with outputs; clear them")
    with tempfile.TemporaryDirectory() as where:
        client = nbclient.NotebookClient(nb, timeout=600, kernel_name="python3",
                                         resources={"metadata": {"path": where}})
        client.execute()
    print(f"{path}: {sum(c.cell_type == 'code' for c in nb.cells)} code cells ran")


if __name__ == "__main__":
    main(sys.argv[1])
