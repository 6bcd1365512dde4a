"""Runs one gallery script into a fresh temporary folder and checks its image.

    check_figure.py SCRIPT

Fails when the script fails, when it writes no <script name>.png, when that file is empty
or not a PNG, when its picture is one colour only, or when it writes anything else.
"""

import os
import subprocess
import sys
import tempfile

import matplotlib.image


def main(script):
    name = os.path.splitext(os.path.basename(script))[0] + ".png"
    with tempfile.TemporaryDirectory() as folder:
        result = subprocess.run([sys.executable, script, "--output-dir", folder])
        if result.returncode != 0:
            raise SystemExit("%s failed with status %d" % (script, result.returncode))
        written = sorted(os.listdir(folder))
        if written != [name]:
            raise SystemExit("%s wrote %s, expected only %s" % (script, written, name))
        with open(os.path.join(folder, name), "rb") as f:
            data = f.read()
        if not data.startswith(b"\x89PNG\r\n\x1a\n"):
            raise SystemExit("%s: %s is %s" % (script, name,
                             "empty" if not data else "not a PNG file"))
        # A figure, not a blank canvas: the decoded image has more than one colour.
        pixels = matplotlib.image.imread(os.path.join(folder, name))
        if (pixels == pixels[0, 0]).all():
            raise SystemExit("%s: %s is one colour only" % (script, name))
        print("%s: %s, %d bytes, %d x %d pixels"
              % (script, name, len(data), pixels.shape[1], pixels.shape[0]))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    main(sys.argv[1])
