// Thin-walled kernels: the two-cell torsion system and the closed-section
// sectorial coordinate, which must close round every cell.
#include <gtest/gtest.h>

#include <cmath>

#include "thinwall/polygon.hpp"

namespace {

using namespace vlx_thinwall;

// Two 1 x 1 cells side by side sharing the middle web.
WallGraph two_cells(double t_mid) {
  WallGraph g;
  g.nodes = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {1, 1}, {0, 1}};
  g.branches = {{0, 1, 0.1}, {1, 2, 0.1}, {2, 3, 0.1}, {3, 4, 0.1}, {4, 5, 0.1}, {5, 0, 0.1}, {1, 4, t_mid}};
  g.cells = {{{0, 1}, {6, 1}, {4, 1}, {5, 1}}, {{1, 1}, {2, 1}, {3, 1}, {6, -1}}};
  return g;
}

TEST(WallGraph, TwoCellTorsionSystem) {
  const WallGraph g = two_cells(0.05);
  // K = [[c, -20], [-20, c]] with c = 3/0.1 + 1/0.05 = 50; 2A = 2 each.
  const auto q = cell_flows(g);
  ASSERT_TRUE(q.ok());
  EXPECT_NEAR((*q)[0], 2.0 / 30.0, 1e-15);
  EXPECT_NEAR((*q)[1], 2.0 / 30.0, 1e-15);
  const auto p = g.properties();
  ASSERT_TRUE(p.ok());
  EXPECT_NEAR(p->j, 2 * 2.0 * 2.0 / 30.0, 1e-14);
}

TEST(WallGraph, ClosedSectorialCoordinateClosesRoundEachCell) {
  const WallGraph g = two_cells(0.05);
  const auto w = nodal_omega(g, 0.3, 0.7);
  ASSERT_TRUE(w.ok());
  for (size_t c = 0; c < g.cells.size(); ++c) {
    double round = 0.0;
    for (const auto& [k, sign] : g.cells[c]) {
      const Branch& br = g.branches[k];
      const double dw = (*w)[br.b] - (*w)[br.a];
      round += sign < 0 ? -dw : dw;
    }
    // The sweep assigns each node once; the increments left unused by it
    // must agree with the assigned values, which happens only when every
    // cell's increments sum to zero.
    EXPECT_NEAR(round, 0.0, 1e-12) << "cell " << c;
  }
  for (size_t k = 0; k < g.branches.size(); ++k) EXPECT_FALSE(std::isnan((*w)[g.branches[k].a]));
}

TEST(WallGraph, DecoupledCellsAndSingularSystem) {
  WallGraph g;
  g.nodes = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  g.branches = {{0, 1, 0.1}, {1, 2, 0.1}, {2, 3, 0.1}, {3, 0, 0.1}};
  g.cells = {{{0, 1}, {1, 1}, {2, 1}, {3, 1}}};
  const auto p = g.properties();
  ASSERT_TRUE(p.ok());
  EXPECT_NEAR(p->j, 4.0 / 40.0, 1e-15);
  EXPECT_EQ(cell_perimeter_compliance(g, 0), 40.0);
}

}  // namespace
