"""The diffusion-ablation model (dk.ablate) of a tracer pair that leaves faster than the
surface recedes (beta = 2), in a sphere whose surface recedes at a constant rate, at three
Peclet numbers R0 v / D: delta of the sphere (bulk) and of its surface against time, and the
light tracer's profile c(r) at a few times for Pe = 10."""

import numpy as np

import dravenkoltar as dk
from gallery_common import output_path, plt, save

path = output_path(__file__, __doc__)

R0, D, BETA, ALPHA = 0.25, 1.2e-5, 2.0, 0.98   # cm, cm^2/s, J/Jablate, beta_heavy/beta_light


def tracer(peclet, beta):
    """The seven fields of an ablateinput file: the surface recedes at v = Pe D / R0, rows
    every 1/200 of the time in which it recedes by half the radius."""
    v = peclet * D / R0
    t_half = 0.5 * R0 / v
    return {"FINISHMIN": t_half / 60, "D": D, "RADIUS": R0, "ABLATIONRATE": -v, "BETA": beta,
            "DTAU": D * t_half / R0**2 / 200, "REPORTINTERVAL": 1}


fig, axes = plt.subplots(1, 2, figsize=(9.6, 4.4))
for peclet, color in ((0.1, "C0"), (1.0, "C1"), (10.0, "C2")):
    run = dk.ablate(tracer(peclet, BETA), heavy=tracer(peclet, BETA * ALPHA), profiles=True)
    receded = run["TIME"] * (-tracer(peclet, BETA)["ABLATIONRATE"]) / R0
    axes[0].plot(receded, run["DELTA_BULK"], color=color, label="Pe = %g, bulk" % peclet)
    axes[0].plot(receded, run["DELTA_SURFACE"], color=color, ls="--",
                 label="Pe = %g, surface" % peclet)
    if peclet == 10.0:
        for k in (0, 2, 10, 40, 200):
            r, c = run.profiles["R"][k], run.profiles["C"][k]
            axes[1].plot(r / R0, c, label="v t / R$_0$ = %.2f" % receded[k])
# Rayleigh for the well-mixed sphere at the same light fraction: the limit Pe -> 0.
well_mixed = dk.ablate(tracer(1e-4, BETA), heavy=tracer(1e-4, BETA * ALPHA))
axes[0].plot(well_mixed["TIME"] * 1e-4 * D / R0**2, well_mixed["DELTA_BULK"], "k:",
             label="well mixed (Pe = 10$^{-4}$)")
axes[0].set_xlabel("time, v t / R$_0$ (share of the start's radius receded)")
axes[0].set_ylabel("δ of the heavy tracer (‰), relative to the start")
axes[0].legend(fontsize=8)
axes[1].set_xlabel("r / R$_0$")
axes[1].set_ylabel("c / c$_0$ of the light tracer, Pe = 10")
axes[1].legend(fontsize=8)
fig.suptitle("A tracer pair in a receding sphere: β = %g, α = β$_h$/β$_l$ = %g, the same D"
             % (BETA, ALPHA), fontsize=10)
fig.tight_layout()
save(fig, path)
