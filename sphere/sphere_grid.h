// The fixed grid of the scaled sphere, x = r / R(t) in [0, 1]: cell faces that stay where
// they are in x while the sphere shrinks, clustered towards the surface, where a layer
// 1/Pe thick (D/v in r) forms when the surface recedes faster than the tracer diffuses.
#pragma once

#include <vector>

namespace dk::ablate {

struct SphereGrid {
  std::vector<double> faces;  // 0 = faces[0] < faces[1] < ... < faces[cells] = 1

  int cells() const { return static_cast<int>(faces.size()) - 1; }
  double centre(int i) const { return (faces[i] + faces[i + 1]) / 2; }
  // The cell's volume over 4 pi, in units of R^3: (x_{i+1}^3 - x_i^3) / 3.
  double volume(int i) const;
};

// The default number of cells and the bounds of --cells.
inline constexpr int kDefaultCells = 200;
inline constexpr int kMinCells = 2, kMaxCells = 100000;
// The surface cell is at most this fraction of the surface layer, 1/Pe in x.
inline constexpr double kSurfaceCellOfLayer = 0.05;
// The narrowest surface cell: beyond Peclet numbers of 5e13 the layer is not resolved
// (the exponentially fitted fluxes stay bounded there) rather than the grid degenerate.
inline constexpr double kNarrowestSurfaceCell = 1e-15;

// `cells` cells whose widths grow by one ratio from the surface inwards, the surface cell
// `surface_width` wide (in x); equal cells where that is 1/cells or more. The ratio is the
// one that fills [0, 1], found by bisection; faces[0] is 0 exactly.
SphereGrid clustered_grid(int cells, double surface_width);

// The grid for a sphere whose largest Peclet number R v / D is `peclet`: the surface cell
// kSurfaceCellOfLayer / peclet wide (at least kNarrowestSurfaceCell), or 1/cells where
// that is smaller.
SphereGrid grid_for_peclet(int cells, double peclet);

// Every cell of `grid` split in two at its midpoint (a test of the grid's convergence).
SphereGrid halved(const SphereGrid& grid);

}  // namespace dk::ablate
