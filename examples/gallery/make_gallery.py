"""Runs the gallery's figure scripts and says what they made: one line per figure, then the
warnings the runs raised counted by kind, instead of every warning (a posterior's thousands
of trajectories warn once each that the melt is not well mixed).

    python3 make_gallery.py --output-dir DIR SCRIPT.py...

A script that fails stops the gallery: its whole standard error is shown and the status is
the script's."""

import argparse
import collections
import os
import re
import subprocess
import sys

# "path.py:12: InputWarning: line 8, TEMP: ..." as Python's warnings module prints one; the
# line of source it shows next is indented.
WARNING = re.compile(r"^.*?:\d+: (\w*Warning): (.*)$")
# A start's value outside the model's limits, in dravenkoltar --check's words.
START_VALUE = re.compile(r"^(.*: )?line \d+, \w+: ")


def kind(category, message):
    """The kind a warning is counted under."""
    if "beta Pe" in message:
        return "the melt is not well mixed (beta Pe above 0.1)"
    if category == "InputWarning" or START_VALUE.match(message):
        return "a start value outside the model's limits"
    return category


def count_warnings(stderr, counts):
    """Counts the warnings of one script's standard error; returns its other lines."""
    other = []
    for line in stderr.splitlines():
        m = WARNING.match(line)
        if m:
            counts[kind(m.group(1), m.group(2))] += 1
        elif not line.startswith(" "):
            other.append(line)
    return other


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--output-dir", required=True)
    parser.add_argument("scripts", nargs="+")
    args = parser.parse_args(argv)
    counts = collections.Counter()
    for script in args.scripts:
        run = subprocess.run([sys.executable, script, "--output-dir", args.output_dir],
                             capture_output=True, text=True, check=False)
        if run.returncode != 0:
            sys.stderr.write(run.stderr)
            print(f"gallery: {os.path.basename(script)} failed (status {run.returncode})")
            return run.returncode or 1
        # A script prints the path of each figure it saves, and may say more.
        for line in run.stdout.splitlines():
            made = line.endswith(".png") and os.path.exists(line)
            print(f"made {line}" if made else f"{os.path.basename(script)}: {line}")
        for line in count_warnings(run.stderr, counts):
            print(f"{os.path.basename(script)}: {line}")
    total = sum(counts.values())
    print(f"gallery: {len(args.scripts)} scripts, {total} warnings" + (":" if total else ""))
    for name, n in sorted(counts.items(), key=lambda item: (-item[1], item[0])):
        print(f"  {n:7d}  {name}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
