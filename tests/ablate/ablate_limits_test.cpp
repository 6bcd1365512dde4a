// The diffusion-ablation model against its analytic limits: the well-mixed (Rayleigh)
// sphere, the first-order correction at small Peclet numbers, the steady surface layer at
// large ones, the planar initial transient (Smith, Tiller and Rutter 1955), congruent
// ablation, the mass balance and the grid's convergence.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "ablate/ablate.h"

namespace dk::ablate {
namespace {

// A tracer in a sphere of R0 = 1 cm with D = 1 cm^2/s receding at v = Pe cm/s, rows every
// tenth of the time to R = 0.9 R0.
AblateFile tracer(double peclet, double beta, double diffusivity = 1) {
  AblateFile f;
  f.finish_minutes = 1e6;
  f.diffusivity = diffusivity;
  f.radius = 1;
  f.ablation_rate = -peclet;
  f.beta = beta;
  f.time_step = 0.01 / peclet;
  f.report_interval = 1;
  return f;
}

struct Outcome {
  std::vector<Row> rows;
  std::vector<std::vector<double>> r, c, c_heavy;  // the profiles
  Result result;
  const Row& last() const { return rows.back(); }
};

Outcome run(const AblateFile& light, const std::optional<AblateFile>& heavy, Options o) {
  Outcome out;
  out.result = ablate(
      light, heavy, o, [&](const Row& row) { out.rows.push_back(row); },
      [&](const Profile& p) {
        out.r.emplace_back(p.r.begin(), p.r.end());
        out.c.emplace_back(p.light.begin(), p.light.end());
        out.c_heavy.emplace_back(p.heavy.begin(), p.heavy.end());
      });
  return out;
}

Options until_radius(double r) {
  Options o;
  o.stop = {Stop::Kind::Radius, r};
  return o;
}

constexpr double kAlpha = 0.98;  // beta_heavy / beta_light of the pairs below

// Rayleigh: a well-mixed sphere keeps R/R0 = f^(alpha - 1), f the light tracer's fraction.
TEST(AblateLimits, WellMixedSphereFollowsRayleigh) {
  for (double beta : {0.5, 2.0, 5.0}) {
    SCOPED_TRACE(beta);
    const Outcome r = run(tracer(1e-5, beta), tracer(1e-5, beta * kAlpha), until_radius(0.5));
    const double f = r.last()[column_index("F")];
    const double rayleigh = 1000 * (std::pow(f, kAlpha - 1) - 1);
    EXPECT_NEAR(r.last()[column_index("DELTA_BULK")], rayleigh, 1e-4 * std::abs(rayleigh));
  }
}

// At small Pe the quasi-steady profile u = A + B x^2 with u_x(1) = Pe (1 - beta) u_s gives
// u_s = u_mean (1 + Pe (1 - beta)/5): the loss fractionates by alpha_eff with
// (1 - alpha_eff) = (1 - alpha)(1 - beta Pe/5), and the surface is enriched over the bulk
// by beta (1 - alpha) Pe/5, to first order in Pe.
TEST(AblateLimits, SmallPecletCorrectsAlphaByBetaPecletOverFive) {
  for (double beta : {0.5, 2.0, 5.0}) {
    SCOPED_TRACE(beta);
    const Outcome r = run(tracer(0.01, beta), tracer(0.01, beta * kAlpha), until_radius(0.9));
    const Row& row = r.last();
    const double pe = row[column_index("PECLET")];
    const double bulk = 1 + row[column_index("DELTA_BULK")] / 1000;
    const double alpha_eff = 1 + std::log(bulk) / std::log(row[column_index("F")]);
    EXPECT_NEAR((1 - alpha_eff) / (1 - kAlpha), 1 - beta * pe / 5, 1e-3);
    const double surface_over_bulk = (1 + row[column_index("DELTA_SURFACE")] / 1000) / bulk - 1;
    const double first_order = beta * (1 - kAlpha) * pe / 5;
    EXPECT_NEAR(surface_over_bulk, first_order, 2e-3 * first_order);
  }
}

// At large Pe a steady layer D/v thick forms under the surface: c - c_inf falls off as
// exp(-(R - r) v/D), c_s = c_inf/beta, the surface's delta exceeds the interior's by
// 1000 (1/alpha - 1), f = (V/V0) [1 + (3/Pe)(1/beta - 1)] and delta_bulk =
// 1000 (3/Pe)(1/beta)(1/alpha - 1), Pe = R v/D at the stop.
struct LayerCase {
  double peclet, beta;
  bool bulk_delta;  // whether delta_bulk is at its asymptote at R = 0.9 R0
};

TEST(AblateLimits, LargePecletFormsASteadySurfaceLayer) {
  // At Pe = 100 the time to R = 0.9 R0 is 10 D/v^2, and the layer of an enriched tracer
  // approaches its steady content as exp(-beta (1 - beta) v^2 t/D), slowest at beta = 1/2
  // (the planar transient below): its delta_bulk is there still 6.5 % short of the
  // asymptote (and 4 % above it at R = 0.7 R0, where Pe = 70 and the curvature terms of
  // order 1/Pe have grown), which cells and tolerance do not change.
  const LayerCase cases[] = {{100, 0.5, false}, {100, 2, true},  {100, 5, true},
                             {1000, 0.5, true}, {1000, 2, true}, {1000, 5, true}};
  for (const LayerCase& lc : cases) {
    SCOPED_TRACE(testing::Message() << "Pe " << lc.peclet << ", beta " << lc.beta);
    const Outcome r =
        run(tracer(lc.peclet, lc.beta), tracer(lc.peclet, lc.beta * kAlpha), until_radius(0.9));
    const std::vector<double>&rs = r.r.back(), &c = r.c.back(), &ch = r.c_heavy.back();
    const std::size_t surface = rs.size() - 1;
    const double radius = rs[surface], c_inf = c[0], layer = 1 / lc.peclet;
    // The e-folding length, fitted by least squares to the cells 0.2 to 3 layers deep.
    double sx = 0, sy = 0, sxx = 0, sxy = 0, n = 0;
    for (std::size_t i = 0; i < surface; ++i) {
      const double depth = radius - rs[i];
      if (depth < 0.2 * layer || depth > 3 * layer) continue;
      const double y = std::log(std::abs(c[i] - c_inf));
      sx += depth, sy += y, sxx += depth * depth, sxy += depth * y, n += 1;
    }
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    EXPECT_NEAR(-1 / slope, layer, 0.02 * layer);
    EXPECT_NEAR(c[surface], c_inf / lc.beta, 0.02 * c_inf / lc.beta);
    const double jump = 1000 * (ch[surface] / c[surface] - ch[0] / c[0]);
    EXPECT_NEAR(jump, 1000 * (1 / kAlpha - 1), 0.02 * 1000 * (1 / kAlpha - 1));
    const Row& row = r.last();
    const double pe = row[column_index("PECLET")];
    const double f = radius * radius * radius * (1 + 3 / pe * (1 / lc.beta - 1));
    EXPECT_NEAR(row[column_index("F")], f, 0.02 * f);
    const double bulk = 1000 * 3 / pe / lc.beta * (1 / kAlpha - 1);
    if (lc.bulk_delta) {
      EXPECT_NEAR(row[column_index("DELTA_BULK")], bulk, 0.02 * bulk);
    }
  }
}

// The planar limit of the start: a melt of uniform c0 with a surface that recedes at v and
// keeps a fraction beta of what it passes is the initial transient of a solidifying melt
// with distribution coefficient beta (Smith, Tiller and Rutter 1955, Can. J. Phys. 33, 723):
//   c_s/c0 = [1 + erf(sqrt(x)/2) + (2 beta - 1) exp(-beta (1 - beta) x)
//             erfc((2 beta - 1) sqrt(x)/2)] / (2 beta),  x = v^2 t / D.
// At Pe = 1e4 the sphere's curvature changes it by about 1.6e-4 (1.6e-3 at Pe = 1e3).
TEST(AblateLimits, StartFollowsThePlanarInitialTransient) {
  const double pe = 1e4;
  for (double beta : {0.5, 2.0, 5.0}) {
    SCOPED_TRACE(beta);
    AblateFile f = tracer(pe, beta);
    f.time_step = 0.5 / (pe * pe);  // a row every 0.5 D/v^2
    Options o;
    o.stop = {Stop::Kind::Time, 8 / (pe * pe)};
    const Outcome r = run(f, std::nullopt, o);
    ASSERT_EQ(r.rows.size(), 17u);
    for (std::size_t k = 1; k < r.rows.size(); ++k) {
      const double x = pe * pe * r.rows[k][column_index("TIME")];
      const double transient = (1 + std::erf(std::sqrt(x) / 2) +
                                (2 * beta - 1) * std::exp(-beta * (1 - beta) * x) *
                                    std::erfc((2 * beta - 1) * std::sqrt(x) / 2)) /
                               (2 * beta);
      EXPECT_NEAR(r.rows[k][column_index("C_SURFACE")], transient, 3e-4 * transient) << x;
    }
  }
}

// Congruent ablation leaves the melt as it was, whatever the diffusivities.
TEST(AblateLimits, CongruentAblationKeepsTheMeltUniform) {
  Options o = until_radius(0.5);
  const Outcome r = run(tracer(10, 1), tracer(10, 1, 0.7), o);
  for (const auto* profiles : {&r.c, &r.c_heavy})
    for (const std::vector<double>& p : *profiles)
      for (double c : p) EXPECT_NEAR(c, 1, 100 * o.rtol);
  for (const Row& row : r.rows) {
    EXPECT_NEAR(row[column_index("DELTA_BULK")], 0, 1e3 * 100 * o.rtol);
    EXPECT_NEAR(row[column_index("DELTA_SURFACE")], 0, 1e3 * 100 * o.rtol);
  }
}

// What stays in the sphere and what has left through its surface add up to the start.
TEST(AblateLimits, TracerInTheSpherePlusItsLossIsTheStart) {
  for (double pe : {0.1, 10.0, 1000.0}) {
    SCOPED_TRACE(pe);
    Options o = until_radius(0.5);
    o.loss_quadrature = true;
    const Outcome r = run(tracer(pe, 0.4), tracer(pe, 3, 0.5), o);
    ASSERT_EQ(r.result.lost.size(), 2u);
    EXPECT_NEAR(r.last()[column_index("F")] + r.result.lost[0], 1, 100 * o.rtol);
    EXPECT_NEAR(r.last()[column_index("F_HEAVY")] + r.result.lost[1], 1, 100 * o.rtol);
  }
}

// Each cell halved: delta_bulk at Pe = 10 moves by less than 1e-3 permil.
TEST(AblateLimits, HalvingEveryCellChangesDeltaBulkBelowAThousandthPermil) {
  const AblateFile light = tracer(10, 2), heavy = tracer(10, 2 * kAlpha);
  Options o = until_radius(0.9);
  o.grid = grid_for_peclet(kDefaultCells, light.start_peclet());
  const Outcome coarse = run(light, heavy, o);
  o.grid = halved(*o.grid);
  const Outcome fine = run(light, heavy, o);
  EXPECT_EQ(fine.result.cells, 2 * coarse.result.cells);
  const double d = coarse.last()[column_index("DELTA_BULK")];
  EXPECT_GT(std::abs(d), 1);  // a delta worth resolving
  EXPECT_NEAR(fine.last()[column_index("DELTA_BULK")], d, 1e-3);
}

}  // namespace
}  // namespace dk::ablate
