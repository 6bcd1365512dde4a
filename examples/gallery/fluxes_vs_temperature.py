"""dr/dt and the Mg and SiO fluxes of the example droplet against temperature, for four
hydrogen pressures (hydrogen-free gas included)."""

import numpy as np

import dravenkoltar as dk
from gallery_common import output_path, plt, save

path = output_path(__file__, __doc__)

state = dk.Inputs.example()          # examples/evap_input.dat: 0.25 cm, 1 bar
temps = np.linspace(1500.0, 2500.0, 201)
ph2 = [0.0, 1e-6, 1e-4, 1e-2]
# The last keyword varies fastest: one block of temperatures per hydrogen pressure.
table = dk.sweep(state, PH2=ph2, TEMP=temps, columns=["DRDT", "JMG24", "JSI28"])
shape = (len(ph2), len(temps))

panels = [
    ("DRDT", "dr/dt (cm/s)", "shrink rate"),
    ("JMG24", "J$_{Mg}$ (mol cm$^{-2}$ s$^{-1}$)", "Mg flux"),
    ("JSI28", "J$_{SiO}$ (mol cm$^{-2}$ s$^{-1}$)", "SiO flux"),
]
labels = ["hydrogen-free (P$_{O2}$ = 0.3 P$_{total}$)",
          "P$_{H2}$ = 10$^{-6}$ bar", "P$_{H2}$ = 10$^{-4}$ bar", "P$_{H2}$ = 10$^{-2}$ bar"]

fig, axes = plt.subplots(3, 1, figsize=(6.4, 8.4), sharex=True)
for ax, (column, ylabel, title) in zip(axes, panels):
    values = table[column].reshape(shape)
    for row, label in enumerate(labels):
        ax.semilogy(temps, values[row], label=label)
    ax.set_ylabel(ylabel)
    ax.set_title(title, fontsize=10, loc="left")
axes[-1].set_xlabel("temperature T (K)")
handles, _ = axes[0].get_legend_handles_labels()
fig.legend(handles, labels, loc="lower center", ncol=2)
fig.suptitle("Example melt, r = %g cm, P$_{total}$ = %g bar" % (state.RADIUS, state.PTOTAL))
fig.tight_layout(rect=(0.0, 0.07, 1.0, 1.0))
save(fig, path)
