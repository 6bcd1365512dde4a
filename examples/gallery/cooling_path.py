"""A cooling path (1800 to 1400 C at 100 C per hour) against the isothermal run at its
starting temperature: the example droplet, temperature, radius, fractions remaining and
isotopes against time."""

import numpy as np

import dravenkoltar as dk
from gallery_common import output_path, plt, save

path = output_path(__file__, __doc__)

state = dk.Inputs.example().replace(TEMP=1800.0 + 273.15)   # 0.25 cm, 1 bar, 1e-4 bar H2
end = 1400.0 + 273.15
cooling = dk.evolve(state, cooling=100.0, until={"T": end}, every=60.0)
isothermal = dk.evolve(state, until={"t": float(cooling["TIME"][-1])}, every=60.0)
runs = ((cooling, "-", "cooling, 100 K/h"), (isothermal, "--", "isothermal, %.2f K" % state.TEMP))

fig, axes = plt.subplots(2, 2, figsize=(9.6, 6.6), sharex=True)
for traj, style, label in runs:
    hours = np.asarray(traj["TIME"]) / 3600.0
    axes[0, 0].plot(hours, traj["TEMP"], "k" + style, label=label)
    axes[0, 1].plot(hours, traj["RADIUS"], "k" + style, label=label)
    for column, color, name in (("F_MG", "C0", "Mg"), ("F_SI", "C1", "Si"),
                                ("F_NA", "C2", "Na"), ("F_FE", "C3", "Fe")):
        axes[1, 0].plot(hours, traj[column], style, color=color,
                        label=name if style == "-" else None)
    for column, color, name in (("D25MG", "C0", "δ$^{25}$Mg"), ("D29SI", "C1", "δ$^{29}$Si")):
        axes[1, 1].plot(hours, traj[column], style, color=color,
                        label=name if style == "-" else None)
axes[0, 0].set_ylabel("temperature T (K)")
axes[0, 0].legend(loc="lower left")
axes[0, 1].set_ylabel("radius r (cm)")
axes[1, 0].set_ylabel("fraction remaining f")
axes[1, 0].legend(loc="center right", title="solid: cooling\ndashed: isothermal",
                  title_fontsize=8)
axes[1, 1].set_ylabel("δ of the residue (‰)")
axes[1, 1].legend(loc="upper left")
for ax in axes[1]:
    ax.set_xlabel("time t (h)")
fig.suptitle("Example droplet, r$_0$ = %g cm, P$_{total}$ = %g bar, P$_{H2}$ = %g bar: cooling "
             "from 1800 °C (%.2f K) to 1400 °C (%.2f K)\nat 100 K/h against the isothermal "
             "run at 1800 °C" % (state.RADIUS, state.PTOTAL, state.PH2, state.TEMP, end),
             fontsize=10)
fig.tight_layout()
save(fig, path)
