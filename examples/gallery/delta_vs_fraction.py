"""delta25Mg and delta29Si of the residue against the fraction of Mg and of Si lost, for the
example droplet in hydrogen at three pressures, with the Rayleigh curves of the
free-evaporation factors and of 1/alpha_eq."""

import numpy as np

import dravenkoltar as dk
from gallery_common import hydrogen_trajectories, output_path, plt, pressure_label, save

path = output_path(__file__, __doc__)

state, runs = hydrogen_trajectories()
start = dk.compute(state)            # the free and equilibrium factors at 2000 K
lost = np.linspace(0.0, 0.95, 200)

fig, axes = plt.subplots(1, 2, figsize=(9.6, 4.4))
for ax, element, fraction, delta, free, eq, label in (
        (axes[0], "Mg", "F_MG", "D25MG", start.ALPHAFREEMG, start.ALPHAEQMG, "δ$^{25}$Mg"),
        (axes[1], "Si", "F_SI", "D29SI", start.ALPHAFREESI, start.ALPHAEQSI, "δ$^{29}$Si")):
    for p, traj in runs.items():
        ax.plot(1.0 - traj[fraction], traj[delta], label=pressure_label(p))
    # The Rayleigh law R/R0 = f^(alpha - 1), as delta in permil.
    for alpha, style, name in ((free, "--", "Rayleigh, α$_{free}$ = %.4f" % free),
                               (1.0 / eq, ":", "Rayleigh, 1/α$_{eq}$ = %.6f" % (1.0 / eq))):
        ax.plot(lost, ((1.0 - lost) ** (alpha - 1.0) - 1.0) * 1000.0, "k" + style,
                label=name)
    ax.set_xlabel("fraction of the %s lost, 1 − f$_{%s}$" % (element, element))
    ax.set_ylabel("%s of the residue (‰)" % label)
    ax.set_xlim(0.0, 0.95)
    ax.set_ylim(-2.0, 70.0 if element == "Mg" else 35.0)
    ax.legend(loc="upper left", fontsize=8)
fig.suptitle("Example melt at %g K in hydrogen, r$_0$ = %g cm; each run until 95 %% of its Mg "
             "has evaporated" % (state.TEMP, state.RADIUS), fontsize=10)
fig.tight_layout()
save(fig, path)
