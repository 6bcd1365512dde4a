"""What every gallery script shares: the Agg backend (no display), the output folder
(docs/images/ of the source tree, or --output-dir), the figure size and resolution."""

import argparse
import math
import os

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402  (after the backend is chosen)
import numpy as np  # noqa: E402

import dravenkoltar as dk  # noqa: E402

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# 110 dots per inch: sharp at the width the docs show (about 700 pixels), small files.
DPI = 110

plt.rcParams.update({
    "font.size": 10,
    "axes.grid": True,
    "grid.alpha": 0.3,
    "legend.fontsize": 9,
    "legend.framealpha": 0.9,
})


def output_path(script_file, description):
    """The PNG that a script writes: <output dir>/<script name>.png."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--output-dir", default=os.path.join(SOURCE_DIR, "docs", "images"),
                        help="folder for the PNG (default: docs/images of the source tree)")
    args = parser.parse_args()
    os.makedirs(args.output_dir, exist_ok=True)
    name = os.path.splitext(os.path.basename(script_file))[0]
    return os.path.join(args.output_dir, name + ".png")


def save(fig, path):
    """Writes the figure; no software version in the file, so that a regenerated image
    changes only when its content does."""
    fig.savefig(path, dpi=DPI, metadata={"Software": None})
    plt.close(fig)
    print(path)


# The example melt in a gas of hydrogen alone (PTOTAL = PH2, as MASSGAS 2.016 says) at three
# pressures: nearly free evaporation at 1e-4 bar, partly saturated at 1e-2 bar, nearly
# saturated at 1 bar (FACTORMG24 0.99, 0.52 and 0.011 at the start).
HYDROGEN_PRESSURES = (1e-4, 1e-2, 1.0)


def hydrogen_trajectories():
    """{PH2: trajectory} of the example droplet in hydrogen at HYDROGEN_PRESSURES, each until
    95 % of its Mg has evaporated, with rows every 1 % of the Mg and of the Si lost."""
    state = dk.Inputs.example()
    steps = np.round(np.arange(0.99, 0.04, -0.01), 2)
    return state, {p: dk.evolve(state.replace(PTOTAL=p, PH2=p), until={"Mg": 0.05},
                                at={"Mg": steps, "Si": steps})
                   for p in HYDROGEN_PRESSURES}


def pressure_label(p):
    """P_H2 = P_total = 10^k bar, for the legends."""
    exponent = round(math.log10(p))
    return "P$_{H2}$ = P$_{total}$ = %s bar" % ("1" if exponent == 0 else
                                                "10$^{%d}$" % exponent)
