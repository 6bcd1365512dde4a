"""make_gallery.py on two stand-in figure scripts: each figure named once, the warnings
counted by kind and not shown, a failing script shown whole with its status."""

import os
import subprocess
import sys
import textwrap

HERE = os.path.dirname(os.path.abspath(__file__))

FIGURE = textwrap.dedent("""\
    import os, sys, warnings
    out = sys.argv[sys.argv.index("--output-dir") + 1]
    for i in range({runs}):
        warnings.warn(f"at t = 0 s beta Pe of Mg is {{i}} (above 0.1): not well mixed")
    warnings.warn("line 8, TEMP: TEMP = 0 K: must be positive")
    warnings.warn("something else")
    path = os.path.join(out, "{name}.png")
    open(path, "w").close()
    print(path)
    """)


def write_script(folder, name, text):
    path = os.path.join(folder, name + ".py")
    with open(path, "w") as f:
        f.write(text)
    return path


def run(folder, scripts):
    return subprocess.run([sys.executable, os.path.join(HERE, "make_gallery.py"), "--output-dir",
                           str(folder), *scripts], capture_output=True, text=True, check=False)


def test_figures_named_and_warnings_counted_by_kind(tmp_path):
    scripts = [write_script(tmp_path, n, FIGURE.format(runs=k, name=n))
               for n, k in (("one", 3), ("two", 2))]
    r = run(tmp_path, scripts)
    assert r.returncode == 0, r.stderr
    assert r.stdout == (f"made {tmp_path}/one.png\n"
                        f"made {tmp_path}/two.png\n"
                        "gallery: 2 scripts, 9 warnings:\n"
                        "        5  the melt is not well mixed (beta Pe above 0.1)\n"
                        "        2  UserWarning\n"
                        "        2  a start value outside the model's limits\n")
    assert r.stderr == ""


def test_a_failing_script_is_shown_whole(tmp_path):
    bad = write_script(tmp_path, "bad", "import sys\nsys.stderr.write('boom\\n')\nsys.exit(3)\n")
    r = run(tmp_path, [bad])
    assert r.returncode == 3
    assert r.stderr == "boom\n"
    assert r.stdout == "gallery: bad.py failed (status 3)\n"
