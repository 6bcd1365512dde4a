"""The example droplet through time: its radius and the weight percentages of its six
oxides, isothermal at the example's conditions, until 90 % of its Mg has evaporated."""

import numpy as np

import dravenkoltar as dk
from gallery_common import output_path, plt, save

path = output_path(__file__, __doc__)

state = dk.Inputs.example()          # examples/evap_input.dat: 0.25 cm, 2000 K, 1 bar
traj = dk.evolve(state, until={"Mg": 0.1}, every=60.0)
hours = np.asarray(traj["TIME"]) / 3600.0

fig, (top, bottom) = plt.subplots(2, 1, figsize=(7.2, 6.4), sharex=True,
                                  gridspec_kw={"height_ratios": [1, 2]})
top.plot(hours, traj["RADIUS"], color="black")
top.set_ylabel("radius r (cm)")
for column, label in (("WTSIO2", "SiO$_2$"), ("WTCAO", "CaO"), ("WTAL2O3", "Al$_2$O$_3$"),
                      ("WTMGO", "MgO"), ("WTFEO", "FeO"), ("WTNA2O", "Na$_2$O")):
    bottom.plot(hours, traj[column], label=label)
bottom.set_ylabel("melt composition (wt%)")
bottom.set_xlabel("time t (h)")
bottom.legend(loc="center left", bbox_to_anchor=(1.01, 0.5))
fig.suptitle("Example droplet at %g K, P$_{total}$ = %g bar, P$_{H2}$ = %g bar,\n"
             "until 90 %% of its Mg has evaporated (t = %.2f h)"
             % (state.TEMP, state.PTOTAL, state.PH2, hours[-1]), fontsize=10)
fig.tight_layout()
save(fig, path)
