// The diffusion-ablation model: one tracer, or a light and a heavy isotope of one element,
// in a sphere whose surface recedes at the constant rate of its input file, from a uniform
// start to a stop, with a row at every report interval. The library's public header.
//
// The discretised sphere is sphere/tracer_sphere.h; CVODES integrates it (BDF, band
// linear solver: each tracer's cells couple only to their neighbours) through the
// integrator layer. docs/ablate.md has the equations, the numerics and their limits.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ablate/ablate_file.h"
#include "ablate/columns.h"
#include "integrator/statistics.h"
#include "sphere/sphere_grid.h"

namespace dk::ablate {

// What ends the run.
struct Stop {
  enum class Kind {
    FinishTime,  // the file's finish time
    Time,        // t = value, s
    Radius,      // R = value, cm
    Fraction     // F = value: the fraction of the (light) tracer remaining
  };
  Kind kind = Kind::FinishTime;
  double value = 0;
};
// "t=SECONDS", "r=CM" or "F=FRACTION". Throws BadInput (core/program_exit.h).
Stop parse_stop(std::string_view text);
// The same rules for a stop whose number comes as a value, not as a text to read (the
// Python module's {"t": 60}): `text` is the stop as written ("t=60"), which the messages
// quote and whose key is read up to its first '='; `value` is the number after it,
// nullopt (as a value that is not finite) where there is none. Throws BadInput.
Stop stop_of(std::string_view text, std::optional<double> value);

// A radius below this fraction of the start's ends the run as out of the model's limits.
inline constexpr double kSmallestRadius = 1e-6;
// The most rows a run may ask for: more is refused before it starts.
inline constexpr double kMaxRows = 1e7;
// A row of the report interval closer to the stop than this share of the interval is the
// stop's own row: the files' six digits put the finish time a few parts in 1e5 off a whole
// number of intervals, a few hundredths of an interval after a thousand of them.
inline constexpr double kStopRowShare = 0.05;
// Below this beta no steady surface layer forms: the run says so.
inline constexpr double kPileUpBeta = 0.01;

struct Options {
  Stop stop;
  // A row at every `every`-th report interval of the file (1: each), from 1 on.
  std::int64_t every = 1;
  int cells = kDefaultCells;
  std::optional<SphereGrid> grid;  // instead of the clustered grid of `cells` cells
  double rtol = 1e-9;
  double atol = 1e-12;  // of every cell's value, relative to the start
  // Integrate the fraction of each tracer that has left, the integral of 3 R^2 J / R0^3,
  // beside the state: the mass balance's check.
  bool loss_quadrature = false;
  // Solver steps in all; more is a solver failure (a run whose steps no longer advance
  // ends instead of going on).
  std::int64_t max_steps = 10'000'000;
  // Called before every solver step; may throw, and ablate() cleans up and rethrows.
  std::function<void()> each_step;
};

enum class Ending { Stopped, OutOfLimits, SolverFailed };

struct Result {
  Ending ending = Ending::Stopped;
  std::string reason;
  double time = 0;
  std::int64_t rows = 0;
  int cells = 0;
  integrator::Statistics solver;  // what the solver did
  std::int64_t rate_evaluations = 0;
  std::vector<std::string> warnings;  // before the first row: a beta below kPileUpBeta
  std::vector<double> lost;           // with loss_quadrature: each tracer's, at the end
};

// The concentrations at a row: the radius of each cell's centre and then of the surface,
// cm, and each tracer's value there (relative to the start): cells + 1 points.
struct Profile {
  double time;
  std::span<const double> r, light, heavy;  // heavy empty for one tracer
};

using RowSink = std::function<void(const Row&)>;
using ProfileSink = std::function<void(const Profile&)>;

// Throws BadInput when the options cannot describe a run of these files (a stop past the
// start, too many rows, --cells out of range); the files are checked as they were read.
void check_options(const Options& options, const AblateFile& light);

// Runs the model of `light` (and `heavy`, which must pass check_pair with it). Rows go to
// `rows` with kLightColumns values for one tracer, kColumnCount for a pair; with
// `profiles`, the concentrations at every row go there too. Throws BadInput before any
// row for options that check_options refuses.
Result ablate(const AblateFile& light, const std::optional<AblateFile>& heavy,
              const Options& options, const RowSink& rows, const ProfileSink& profiles = {});

}  // namespace dk::ablate
