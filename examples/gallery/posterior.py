"""The posterior of TEMP and PH2 given a residue's δ25Mg and δ29Si (±0.02 permil): the
example droplet evaporated for 20000 s at 1950 K in 1e-4 bar of H2, sampled with emcee
(dk.sample), and the fraction of Mg evaporated along the posterior, which the isotopes fix
where TEMP and PH2 are not fixed apart."""

import numpy as np

import dravenkoltar as dk
from gallery_common import output_path, plt, save

path = output_path(__file__, __doc__)

state = dk.Inputs.example()  # 0.25 cm, 1 bar
TRUE_TEMP, TRUE_PH2, DURATION, SIGMA = 1950.0, 1e-4, 20000.0, 0.02
truth = dk.evolve(state.replace(TEMP=TRUE_TEMP, PH2=TRUE_PH2), until={"t": DURATION},
                  rtol=1e-10)
targets = {c: (float(truth[c][-1]), SIGMA) for c in ("D25MG", "D29SI")}
free = {"TEMP": (1850.0, 2050.0), "PH2": (1e-5, 1e-3, "log")}
post = dk.sample(state, free, targets, until={"t": DURATION}, walkers=32, steps=300, seed=1)
print("targets:", {c: round(v[0], 4) for c, v in targets.items()}, "±", SIGMA)
print(post)
print("acceptance %.3f, autocorrelation %s steps, %d trajectories in %.1f s (%.0f %% in them)"
      % (post.acceptance_fraction.mean(), np.round(post.autocorr, 1), post.trajectories,
         post.seconds, 100 * post.seconds_in_trajectories / post.seconds))

# The fraction of Mg evaporated of 400 posterior samples: one evolve_many run each.
rng = np.random.default_rng(1)
draws = post.samples[rng.choice(len(post.samples), 400, replace=False)]
runs = dk.evolve_many(state, grid=False, TEMP=draws[:, 0], PH2=draws[:, 1],
                      until={"t": DURATION}, rtol=1e-10, progress=False)
last = np.r_[np.flatnonzero(np.diff(runs["RUN"])), len(runs["RUN"]) - 1]
lost = 1.0 - runs["F_MG"][last]
print("Mg evaporated: true %.4f, posterior %.4f ± %.4f; TEMP %.0f ± %.0f K"
      % (1.0 - truth["F_MG"][-1], lost.mean(), lost.std(), draws[:, 0].mean(),
         draws[:, 0].std()))

temp, log_ph2 = post.samples[:, 0], np.log10(post.samples[:, 1])
fig, axes = plt.subplots(2, 2, figsize=(8.4, 7.0))
axes[0, 0].hist(temp, bins=40, color="C0", alpha=0.8)
axes[0, 0].axvline(TRUE_TEMP, color="k", ls="--")
axes[0, 0].set_xlabel("TEMP (K)")
axes[0, 0].set_ylabel("samples")
axes[1, 1].hist(log_ph2, bins=40, color="C0", alpha=0.8, orientation="horizontal")
axes[1, 1].axhline(np.log10(TRUE_PH2), color="k", ls="--")
axes[1, 1].set_ylabel("log$_{10}$ PH2 (bar)")
axes[1, 1].set_xlabel("samples")
axes[1, 0].plot(temp, log_ph2, ".", ms=1.5, alpha=0.3, color="C0")
axes[1, 0].plot(TRUE_TEMP, np.log10(TRUE_PH2), "k*", ms=12, label="true")
axes[1, 0].set_xlabel("TEMP (K)")
axes[1, 0].set_ylabel("log$_{10}$ PH2 (bar)")
axes[1, 0].legend(loc="upper right")
sc = axes[0, 1].scatter(draws[:, 0], lost, c=np.log10(draws[:, 1]), s=6, cmap="viridis")
axes[0, 1].axhline(1.0 - truth["F_MG"][-1], color="k", ls="--")
axes[0, 1].set_xlabel("TEMP (K)")
axes[0, 1].set_ylabel("fraction of Mg evaporated")
fig.colorbar(sc, ax=axes[0, 1], label="log$_{10}$ PH2")
fig.suptitle("Posterior of TEMP and PH2 from δ$^{25}$Mg = %.3f ‰ and δ$^{29}$Si = %.3f ‰ "
             "(±%g ‰)\nof the example droplet after %g s; 32 walkers × 300 steps"
             % (targets["D25MG"][0], targets["D29SI"][0], SIGMA, DURATION), fontsize=10)
fig.tight_layout()
save(fig, path)
