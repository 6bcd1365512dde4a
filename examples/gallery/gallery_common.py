"""What every gallery script shares: the Agg backend (no display), the output folder
(docs/images/ of the source tree, or --output-dir), the figure size and resolution."""

import argparse
import os

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402  (after the backend is chosen)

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
