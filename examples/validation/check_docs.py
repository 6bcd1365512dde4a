"""Compares docs/validation.md with what the program gives now.

    check_docs.py VALIDATION_SCRIPT DOCS_PAGE

Runs the validation script (with this interpreter) and fails, naming each row with the
page's value and the script's, when a row's "Ours" cell differs from the script's line for
it, when a row is on one side only, or when the page does not list the input file that the
script reads (examples/validation/cai-1873K.dat) byte for byte.
"""

import os
import subprocess
import sys


def page_rows(text):
    """{row id: Ours cell} of every table on the page whose header has an Id and an Ours
    column."""
    rows = {}
    columns = None
    for line in text.splitlines():
        if not line.startswith("|"):
            columns = None
            continue
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if columns is None:
            if "Id" in cells and "Ours" in cells:
                columns = (cells.index("Id"), cells.index("Ours"))
            continue
        if set("".join(cells)) <= set("-: "):
            continue                     # the separator row under the header
        key = cells[columns[0]].strip("`")
        if key in rows:
            raise SystemExit("docs: row %s appears twice" % key)
        rows[key] = cells[columns[1]]
    return rows


def main(script, page):
    with open(page, encoding="utf-8") as f:
        text = f.read()
    result = subprocess.run([sys.executable, script], capture_output=True, text=True)
    if result.returncode != 0:
        sys.stderr.write(result.stderr)
        raise SystemExit("%s failed with status %d" % (script, result.returncode))
    ours = dict(line.split("\t", 1) for line in result.stdout.splitlines())
    documented = page_rows(text)
    problems = []
    for key in ours:
        if key not in documented:
            problems.append("row %s: not on the page; the script gives '%s'" % (key, ours[key]))
        elif documented[key] != ours[key]:
            problems.append("row %s: the page has '%s', the script gives '%s'"
                            % (key, documented[key], ours[key]))
    for key in documented:
        if key not in ours:
            problems.append("row %s: on the page ('%s'), not given by the script"
                            % (key, documented[key]))
    listing = os.path.join(os.path.dirname(os.path.abspath(script)), "cai-1873K.dat")
    with open(listing, encoding="utf-8") as f:
        if "```text\n" + f.read() + "```\n" not in text:
            problems.append("the page does not list %s as it is" % listing)
    for problem in problems:
        print(problem)
    if problems:
        raise SystemExit("%s: %d difference(s) from the program's values; update the page "
                         "(and its verdicts) if the change of the model is intended"
                         % (page, len(problems)))
    print("%s: %d rows as the program gives them" % (page, len(ours)))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    main(sys.argv[1], sys.argv[2])
