#include "sphere/sphere_grid.h"

#include <algorithm>
#include <cmath>

namespace dk::ablate {
namespace {

// w (q^n - 1) / (q - 1): n widths growing by q from w, summed.
double geometric_sum(double w, double q, int n) {
  if (q == 1) return w * n;
  return w * (std::pow(q, n) - 1) / (q - 1);
}

// The ratio q >= 1 with geometric_sum(w, q, n) = 1 (w n < 1).
double growth_ratio(double w, int n) {
  double lo = 1, hi = 2;
  while (geometric_sum(w, hi, n) < 1 && hi < 0x1p60) hi *= 2;
  for (int k = 0; k < 200 && lo < hi; ++k) {
    const double mid = lo + (hi - lo) / 2;
    if (mid == lo || mid == hi) break;
    (geometric_sum(w, mid, n) < 1 ? lo : hi) = mid;
  }
  return hi;
}

}  // namespace

double SphereGrid::volume(int i) const {
  const double a = faces[i], b = faces[i + 1];
  return (b * b * b - a * a * a) / 3;
}

SphereGrid clustered_grid(int cells, double surface_width) {
  SphereGrid g;
  g.faces.assign(static_cast<std::size_t>(cells) + 1, 0.0);
  g.faces[cells] = 1;
  if (!(surface_width * cells < 1)) {
    for (int i = 1; i < cells; ++i) g.faces[i] = static_cast<double>(i) / cells;
    return g;
  }
  const double q = growth_ratio(surface_width, cells);
  double width = surface_width;
  for (int i = cells - 1; i > 0; --i) {
    g.faces[i] = g.faces[i + 1] - width;
    width *= q;
  }
  // The bisection leaves the innermost cell a rounding off its ratio; never a negative one.
  for (int i = 1; i < cells; ++i) g.faces[i] = std::max(g.faces[i], g.faces[i - 1]);
  return g;
}

SphereGrid grid_for_peclet(int cells, double peclet) {
  const double layer_cell = std::max(kSurfaceCellOfLayer / peclet, kNarrowestSurfaceCell);
  return clustered_grid(cells, std::min(layer_cell, 1.0 / cells));
}

SphereGrid halved(const SphereGrid& grid) {
  SphereGrid h;
  h.faces.reserve(grid.faces.size() * 2 - 1);
  for (int i = 0; i < grid.cells(); ++i) {
    h.faces.push_back(grid.faces[i]);
    h.faces.push_back(grid.centre(i));
  }
  h.faces.push_back(grid.faces.back());
  return h;
}

}  // namespace dk::ablate
