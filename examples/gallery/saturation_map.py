"""The light-isotope factor of Mg (1 - saturation of the gas at the surface) over radius
and total pressure, with the band where the approach term leaves its valid range."""

from matplotlib.lines import Line2D
from matplotlib.patches import Patch
import numpy as np

import dravenkoltar as dk
from gallery_common import output_path, plt, save

path = output_path(__file__, __doc__)

state = dk.Inputs.example()          # examples/evap_input.dat at its 2000 K
radii = np.logspace(-3.0, 4.0, 141)          # cm
pressures = np.logspace(-6.0, 2.0, 121)      # bar
factor = np.empty((len(pressures), len(radii)))
tau = np.empty_like(factor)
for i, p in enumerate(pressures):
    for j, r in enumerate(radii):
        # A gas of hydrogen alone (PH2 = PTOTAL), as MASSGAS = 2.016 says; the factor
        # itself does not depend on PH2.
        rec = dk.compute(state, RADIUS=r, PTOTAL=p, PH2=p)
        factor[i, j] = rec.FACTORMG24
        # The approach term's argument for the 24Mg evaluation: the gas diffusivity
        # DMGGAS24 (m^2/s) times 1e5 over the radius squared (in m).
        tau[i, j] = rec.DMGGAS24 * 1e5 / (r / 100.0) ** 2

valid = (factor > 0.0) & (factor <= 1.0)
fig, ax = plt.subplots(figsize=(7.0, 5.2))
levels = np.arange(-7.0, 0.01, 0.5)
filled = ax.contourf(radii, pressures, np.where(valid, np.log10(np.where(valid, factor, 1.0)),
                                                np.nan),
                     levels=levels, cmap="viridis", extend="min")
bar = fig.colorbar(filled, ax=ax)
bar.set_label("log$_{10}$ FACTORMG24 = log$_{10}$(1 $-$ saturation)")
# Where the factor is not in (0, 1]: hatched.
ax.contourf(radii, pressures, np.where(valid, 0.0, 1.0), levels=[0.5, 1.5],
            colors="none", hatches=["////"])
lines = ax.contour(radii, pressures, tau, levels=[20.2245, 100.0], colors="red",
                   linestyles=["--", "-"], linewidths=1.2)
ax.legend([Line2D([], [], color="red", linestyle="--"), Line2D([], [], color="red"),
           Patch(facecolor="white", edgecolor="black", hatch="////")],
          ["τ = 20.2245", "τ = 100", "factor outside (0, 1]"], loc="lower right")
ax.set_xscale("log")
ax.set_yscale("log")
ax.set_xlabel("radius r (cm)")
ax.set_ylabel("total pressure P$_{total}$ = P$_{H2}$ (bar)")
ax.set_title("Mg (24Mg evaluation), example melt at %g K: between the red lines\n"
             "20.2245 < τ ≤ 100, where the approach term is negative" % state.TEMP,
             fontsize=10)
fig.tight_layout()
save(fig, path)
