"""Type-checks the package as its users call it, against its stubs (dravenkoltar/*.pyi).

    check_types.py SOURCE_DIR [PACKAGE_DIR]

1. mypy (python/mypy.ini) on the docs' Python examples and on the module's tests
   (python/tests/*.py). The ```python blocks of each page of docs/*.md, in page order, are
   one module, and so are the code cells of docs/tutorial.ipynb; a block written as a
   session (">>> ", "... ") gives its input lines, not its output, and a block right after
   a line "<!-- not type-checked: WHY -->" (the form of a call, with ... for arguments) is
   left out. mypy's messages name the page's lines (the notebook's cells and lines).
2. mypy's stubtest of the stubs against the package as built (its names, keywords and
   their defaults, classes and attributes), when PACKAGE_DIR holds the compiled module.

The stubs are those of PACKAGE_DIR/dravenkoltar (default: SOURCE_DIR/python; for an
installed package, its site-packages directory, run by its environment's interpreter).
mypy is this interpreter's (python3 -m mypy). Fails when mypy or stubtest finds a fault, or
when this interpreter has no mypy (Debian: apt-get install mypy).
"""

import importlib.util
import json
import os
import pathlib
import re
import site
import subprocess
import sys
import tempfile
from typing import Dict, List, Optional, Tuple

# A module's lines, each with where it comes from: "docs/python.md:60".
Lines = List[Tuple[str, str]]


def session_code(block: Lines) -> Lines:
    """The code of a block: its lines after the prompts when it is a session, else all."""
    if not any(line.startswith(">>>") for line, _ in block):
        return block
    return [(line[4:], where) for line, where in block if line.startswith((">>>", "..."))]


def dedented(block: Lines) -> Lines:
    """The block without the indentation that all its lines have (a list item's block)."""
    indent = min((len(s) - len(s.lstrip()) for s, _ in block if s.strip()), default=0)
    return [(s[indent:], where) for s, where in block]


def page_code(text: str, name: str) -> Lines:
    """The page's ```python blocks, checked ones only."""
    code: Lines = []
    block: Optional[Lines] = None
    skip = False
    previous = ""
    for n, line in enumerate(text.splitlines(), 1):
        if block is None:
            if line.strip() == "```python":
                block = []
                skip = previous.startswith("<!-- not type-checked:")
        elif line.strip() == "```":
            if not skip:
                code += session_code(dedented(block))
            block = None
        else:
            block.append((line, f"{name}:{n}"))
        previous = line.strip()
    return code


def notebook_code(text: str, name: str) -> Lines:
    """The notebook's code cells, in order."""
    code: Lines = []
    cells = [c for c in json.loads(text)["cells"] if c["cell_type"] == "code"]
    for k, cell in enumerate(cells, 1):
        source = "".join(cell["source"]).splitlines()
        code += [(line, f"{name}, cell {k}, line {n}") for n, line in enumerate(source, 1)]
    return code


def doc_modules(source: pathlib.Path, into: pathlib.Path) -> Dict[str, Lines]:
    """{module file: its lines} of the docs' examples, each page a module of the package
    docs_examples (mypy.ini's settings for them), written into `into`."""
    package = into / "docs_examples"
    package.mkdir()
    (package / "__init__.py").write_text("")
    modules = {}
    for page in sorted((source / "docs").glob("*.md")) + [source / "docs" / "tutorial.ipynb"]:
        text = page.read_text(encoding="utf-8")
        name = f"docs/{page.name}"
        code = notebook_code(text, name) if page.suffix == ".ipynb" else page_code(text, name)
        if code:
            path = package / (re.sub(r"\W", "_", page.stem) + ".py")
            path.write_text("".join(line + "\n" for line, _ in code), encoding="utf-8")
            modules[str(path)] = code
    return modules


def named_lines(output: str, modules: Dict[str, Lines]) -> str:
    """mypy's messages with a module of the docs' lines named by the page's line."""
    def where(m: "re.Match[str]") -> str:
        return modules[m.group(1)][int(m.group(2)) - 1][1] + ":"
    paths = "|".join(re.escape(p) for p in modules)
    return re.sub(rf"^({paths}):(\d+):", where, output, flags=re.M) if paths else output


def run_mypy(source: pathlib.Path, package: pathlib.Path, temp: pathlib.Path) -> bool:
    modules = doc_modules(source, temp)
    tests = sorted(str(p) for p in (source / "python" / "tests").glob("*.py"))
    env = dict(os.environ)
    # An installed package is found where this interpreter finds it, which mypy refuses
    # to be told.
    if str(package) not in site.getsitepackages():
        env["MYPYPATH"] = str(package)
    done = subprocess.run(
        [sys.executable, "-m", "mypy", "--config-file", str(source / "python" / "mypy.ini"),
         "--cache-dir", str(temp / "cache"), *modules, *tests],
        capture_output=True, text=True, env=env)
    sys.stdout.write(named_lines(done.stdout, modules) + done.stderr)
    return done.returncode == 0


def run_stubtest(source: pathlib.Path, package: pathlib.Path, temp: pathlib.Path) -> bool:
    env = dict(os.environ, PYTHONPATH=str(package), MYPYPATH="")
    done = subprocess.run(
        [sys.executable, "-m", "mypy.stubtest", "dravenkoltar", "--mypy-config-file",
         str(source / "python" / "mypy.ini"), "--allowlist",
         str(source / "python" / "stubtest-allowlist.txt")],
        capture_output=True, text=True, env=env, cwd=temp)
    sys.stdout.write(done.stdout + done.stderr)
    return done.returncode == 0


def main(source: pathlib.Path, package: pathlib.Path) -> None:
    if importlib.util.find_spec("mypy") is None:
        raise SystemExit(f"{sys.executable} has no mypy (Debian: apt-get install mypy)")
    if not (package / "dravenkoltar" / "py.typed").is_file():
        raise SystemExit(f"{package}/dravenkoltar has no py.typed: not the package with stubs")
    with tempfile.TemporaryDirectory(prefix="dk-types-") as t:
        temp = pathlib.Path(t)
        ok = run_mypy(source, package, temp)
        if any((package / "dravenkoltar").glob("_core*.so")):
            ok = run_stubtest(source, package, temp) and ok
        else:
            print(f"stubtest: {package}/dravenkoltar has no compiled module to compare with")
    if not ok:
        raise SystemExit("check_types: the stubs and their callers disagree (above)")


if __name__ == "__main__":
    if len(sys.argv) not in (2, 3):
        raise SystemExit(__doc__)
    src = pathlib.Path(sys.argv[1]).resolve()
    main(src, pathlib.Path(sys.argv[2]).resolve() if len(sys.argv) == 3 else src / "python")
