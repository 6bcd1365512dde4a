"""delta29Si against delta25Mg of the residue along the trajectories of delta_vs_fraction.py:
the example droplet in hydrogen at three pressures."""

import numpy as np

from gallery_common import hydrogen_trajectories, output_path, plt, pressure_label, save

path = output_path(__file__, __doc__)

state, runs = hydrogen_trajectories()
fig, ax = plt.subplots(figsize=(6.4, 4.8))
for p, traj in runs.items():
    line, = ax.plot(traj["D25MG"], traj["D29SI"], label=pressure_label(p))
    # Marks at every tenth of the Mg lost.
    marks = np.isin(np.round(traj["F_MG"], 6), np.round(np.arange(0.9, 0.04, -0.1), 6))
    ax.plot(traj["D25MG"][marks], traj["D29SI"][marks], "o", color=line.get_color(),
            markersize=4)
ax.set_xlabel("δ$^{25}$Mg of the residue (‰)")
ax.set_ylabel("δ$^{29}$Si of the residue (‰)")
ax.legend(loc="upper left", title="dots: every 10 % of the Mg lost", title_fontsize=8)
ax.set_title("Example melt at %g K in hydrogen, r$_0$ = %g cm,\n"
             "each run until 95 %% of its Mg has evaporated" % (state.TEMP, state.RADIUS),
             fontsize=10)
fig.tight_layout()
save(fig, path)
