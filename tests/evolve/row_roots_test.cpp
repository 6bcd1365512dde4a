// The root functions that stand for the rows at δ (RowRoots): each value held after a row
// keeps a function of its own until the state is past it, however many are held at once.
#include <gtest/gtest.h>

#include <vector>

#include "evolve/events.h"
#include "tests/evolve/evolve_test_support.h"

namespace {

using namespace dk::evolve;

// Seven values crossed at one root, rising, then left behind as the δ turns back before it
// is past them: all seven are held (their functions constant), more than the four a δ's
// functions have room for at first, so the functions are laid out again with room for
// eight. Once the δ is past them, each held value's function is its own L - value again.
TEST(RowRoots, HeldValuesBeyondTheirRoomGetFunctionsOfTheirOwn) {
  Options o;
  o.stops.push_back(parse_stop("Mg=0.5"));
  add_rows(o, "D25MG=1,2,3,4,5,6,7");
  const DropletSystem system(dk::test::example(), o);
  const auto L = [&](double permil) { return system.delta_scale().log_at(Delta::D25Mg, permil); };
  RowRoots rows;
  std::vector<Root> roots;
  rows.make(o, system, roots);
  ASSERT_EQ(roots.size(), 7u);      // above, below, at, and room for four held values
  EXPECT_EQ(roots[0].value, L(1));  // the nearest above the start's 0
  State y{};
  y[kOxides] = L(7.5);
  std::vector<int> found(roots.size(), 0);
  found[0] = 1;  // the nearest above, rising
  EXPECT_TRUE(rows.found(roots, found, system, y.data()));
  y[kOxides] = L(0.5);
  EXPECT_TRUE(rows.after_return(roots, y.data(), true));
  ASSERT_EQ(roots.size(), 11u);
  std::vector<double> g(roots.size());
  root_values(roots, system, 0.0, y.data(), g.data());
  EXPECT_EQ(g[0], -1.0);  // nothing above that is not held
  for (int k = 0; k < 7; ++k) {
    EXPECT_EQ(roots[3 + k].value, L(k + 1));
    EXPECT_EQ(g[3 + k], 1.0) << "held " << k + 1;
  }
  y[kOxides] = L(8);
  EXPECT_FALSE(rows.after_return(roots, y.data(), false));
  root_values(roots, system, 0.0, y.data(), g.data());
  for (int k = 0; k < 7; ++k) EXPECT_EQ(g[3 + k], L(8) - L(k + 1)) << "let go " << k + 1;
  EXPECT_TRUE(rows.not_reached().empty());
}

}  // namespace
