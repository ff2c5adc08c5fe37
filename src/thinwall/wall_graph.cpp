// Wall-graph properties.  Checks run in a fixed order and the first failure
// is returned.
#include "thinwall/wall_graph.hpp"

#include <cmath>

namespace vlx_thinwall {

using K = ThinWallError::Kind;
using vlx_base::Err;

namespace {

double cross(const Pt& a, const Pt& b) { return a[0] * b[1] - a[1] * b[0]; }
// Indexes the nodes without a bounds check, so the branch ends must have been validated, as
// WallGraph::properties does before its first use.
double length(const WallGraph& g, const Branch& br) {
  return std::hypot(g.nodes[br.b][0] - g.nodes[br.a][0], g.nodes[br.b][1] - g.nodes[br.a][1]);
}
// The limit is absolute and tiny: it catches zero and non-finite pivots, not matrices that are
// merely ill-conditioned for their scale.
bool unusable_pivot(double p) { return !std::isfinite(p) || std::fabs(p) < 1e-300; }

// Gaussian elimination in the natural order, no row exchanges.
vlx_base::Result<std::vector<double>, ThinWallError> solve_natural(std::vector<std::vector<double>> a,
                                                                   std::vector<double> b, vlx_base::StopCheck& stop) {
  const size_t n = b.size();
  for (size_t k = 0; k < n; ++k) {
    if (stop.requested()) return Err{ThinWallError::of(K::Interrupted)};
    if (unusable_pivot(a[k][k])) return Err{ThinWallError::of(K::SingularTorsion)};
    for (size_t i = k + 1; i < n; ++i) {
      const double m = a[i][k] / a[k][k];
      for (size_t j = k; j < n; ++j) a[i][j] -= m * a[k][j];
      b[i] -= m * b[k];
    }
  }
  std::vector<double> x(n);
  // Back substitution from the last row up. Testing before the decrement lets the unsigned index
  // reach 0 without wrapping.
  for (size_t ii = n; ii-- > 0;) {
    if (unusable_pivot(a[ii][ii])) return Err{ThinWallError::of(K::SingularTorsion)};
    double v = b[ii];
    for (size_t j = ii + 1; j < n; ++j) v -= a[ii][j] * x[j];
    x[ii] = v / a[ii][ii];
  }
  return x;
}

// Gaussian elimination with partial pivoting.
vlx_base::Result<std::vector<double>, ThinWallError> solve_pivoting(std::vector<std::vector<double>> a,
                                                                    std::vector<double> b, vlx_base::StopCheck& stop) {
  const size_t n = b.size();
  for (size_t k = 0; k < n; ++k) {
    if (stop.requested()) return Err{ThinWallError::of(K::Interrupted)};
    // Picks the entry of largest magnitude in column k on or below the diagonal. If even that one
    // is unusable, the column cannot be eliminated.
    size_t r = k;
    for (size_t i = k + 1; i < n; ++i)
      if (std::fabs(a[i][k]) > std::fabs(a[r][k])) r = i;
    if (unusable_pivot(a[r][k])) return Err{ThinWallError::of(K::SingularTorsion)};
    std::swap(a[r], a[k]);
    std::swap(b[r], b[k]);
    for (size_t i = k + 1; i < n; ++i) {
      const double m = a[i][k] / a[k][k];
      // Rows with no entry in this column need no update, which is common for node balances that
      // involve only the few branches meeting at a node.
      if (m == 0.0) continue;
      for (size_t j = k; j < n; ++j) a[i][j] -= m * a[k][j];
      b[i] -= m * b[k];
    }
  }
  std::vector<double> x(n);
  for (size_t ii = n; ii-- > 0;) {
    // No pivot test is needed here: row ii passed one during elimination and is not changed by
    // later steps.
    double v = b[ii];
    for (size_t j = ii + 1; j < n; ++j) v -= a[ii][j] * x[j];
    x[ii] = v / a[ii][ii];
  }
  return x;
}

// Nodes reached from node 0 in depth-first order, with each node's parent
// and the branch leading to it (the tree of the open-section shear flow).
struct Search {
  // A parent stands before its children here, which the shear flow sums rely on. parent and via
  // hold a meaningless 0 for node 0 and for nodes not in seen.
  std::vector<size_t> order;
  std::vector<size_t> parent, via;
  std::vector<bool> seen;
};
Search depth_first(const WallGraph& g) {
  const size_t n = g.nodes.size();
  Search s{{}, std::vector<size_t>(n, 0), std::vector<size_t>(n, 0), std::vector<bool>(n, false)};
  if (n == 0) return s;
  std::vector<size_t> stack{0};
  s.seen[0] = true;
  while (!stack.empty()) {
    const size_t m = stack.back();
    stack.pop_back();
    s.order.push_back(m);
    for (size_t k = 0; k < g.branches.size(); ++k) {
      const Branch& br = g.branches[k];
      size_t nb;
      if (br.a == m)
        nb = br.b;
      else if (br.b == m)
        nb = br.a;
      else
        continue;
      if (s.seen[nb]) continue;
      // Marked when pushed, not when popped, so a node enters the stack once and has a single
      // parent. Branches that would close a loop are thereby left out of the tree.
      s.seen[nb] = true;
      s.parent[nb] = m;
      s.via[nb] = k;
      stack.push_back(nb);
    }
  }
  return s;
}

// Boole's rule of q^2 over a branch run from value q1 with coordinates d1 -> d2.
double flow_square_integral(double q1, double tl, double d1, double d2) {
  // Flow at the fraction x of the branch: the start value plus thickness times the integral of a
  // linearly varying distance, with tl being thickness times length. At x = 1 it has grown by tl
  // (d1 + d2) / 2.
  auto q = [&](double x) { return q1 + tl * (d1 * x + (d2 - d1) * x * x / 2.0); };
  const double a = q(0.0), b = q(0.25), c = q(0.5), d = q(0.75), e = q(1.0);
  // q is quadratic in x, so its square has degree four, which Boole's rule integrates exactly. The
  // result is the mean over the branch; callers multiply by the length.
  return (7.0 * a * a + 32.0 * b * b + 12.0 * c * c + 32.0 * d * d + 7.0 * e * e) / 90.0;
}

}  // namespace

// Returns the angle in radians, then the larger and the smaller moment. atan2 copes with equal
// moments, where a quotient would divide by zero. With iy = 3, iz = 1 and iyz = 0 the result is
// pi/2, 3 and 1.
std::array<double, 3> principal_axes(double iy, double iz, double iyz) {
  const double angle = 0.5 * std::atan2(2.0 * iyz, iz - iy);
  const double mid = (iy + iz) / 2.0;
  const double half = (iy - iz) / 2.0;
  const double r = std::sqrt(half * half + iyz * iyz);
  return {angle, mid + r, mid - r};
}

// Follows the cell's branches as a closed walk and applies the shoelace sum to the nodes passed.
// The cell's branch indices must already be valid, since they are used unchecked.
vlx_base::Result<double, ThinWallError> WallGraph::cell_area(size_t c) const {
  const auto& cell = cells[c];
  // Fewer than two branches cannot enclose anything; this also keeps chain.front() below from
  // being called on an empty chain.
  if (cell.size() < 2) return Err{ThinWallError::at(K::OpenCell, c)};
  std::vector<size_t> chain;
  size_t prev_end = 0;
  for (size_t e = 0; e < cell.size(); ++e) {
    const Branch& br = branches[cell[e].first];
    // A negative sign means the cell walks the branch from b to a.
    const bool back = cell[e].second < 0;
    const size_t from = back ? br.b : br.a, to = back ? br.a : br.b;
    if (e > 0 && from != prev_end) return Err{ThinWallError::at(K::OpenCell, c)};
    chain.push_back(from);
    prev_end = to;
  }
  if (prev_end != chain.front()) return Err{ThinWallError::at(K::OpenCell, c)};
  double s = 0.0;
  for (size_t k = 0; k < chain.size(); ++k) s += cross(nodes[chain[k]], nodes[chain[(k + 1) % chain.size()]]);
  const double area = 0.5 * s;
  // The area is positive only when the walk turns from the first axis towards the second. A cell
  // listed the other way round is rejected, so all accepted cells share one sense, which the
  // coupling in cell_flows depends on.
  if (!std::isfinite(area) || !(area > 0.0)) return Err{ThinWallError::at(K::CellArea, c, 0, area)};
  return area;
}

// Sums length over thickness round the cell, the resistance of its wall to a circulating flow. The
// direction signs play no part, and thicknesses must be positive.
double cell_perimeter_compliance(const WallGraph& g, size_t cell) {
  double c = 0.0;
  for (const auto& [k, sign] : g.cells[cell]) c += length(g, g.branches[k]) / g.branches[k].t;
  return c;
}

// Finds the circulating flow of each cell for a common unit twist: the flow times L/t, summed
// round a cell, must equal twice its area. Both the torsion constant and the warping function use
// these flows.
vlx_base::Result<std::vector<double>, ThinWallError> cell_flows(const WallGraph& g, vlx_base::StopCheck& stop) {
  const size_t nc = g.cells.size();
  std::vector<double> areas(nc);
  for (size_t i = 0; i < nc; ++i) {
    VLX_TRY(a, g.cell_area(i));
    areas[i] = a;
  }
  if (nc == 1) {
    const double c = cell_perimeter_compliance(g, 0);
    if (!std::isfinite(c) || !(c > 0.0)) return Err{ThinWallError::non_finite("torsion J")};
    // With one cell the system is a single division. A unit square with walls 0.1 thick has
    // compliance 40, so the flow is 2 / 40 = 0.05.
    return std::vector<double>{2.0 * areas[0] / c};
  }
  std::vector<std::vector<double>> k(nc, std::vector<double>(nc, 0.0));
  std::vector<double> rhs(nc);
  for (size_t i = 0; i < nc; ++i) {
    if (stop.requested()) return Err{ThinWallError::of(K::Interrupted)};
    k[i][i] = cell_perimeter_compliance(g, i);
    rhs[i] = 2.0 * areas[i];
    for (size_t m = 0; m < nc; ++m) {
      if (m == i) continue;
      // Two cells walked in the same sense pass a shared wall in opposite directions, so the
      // neighbour's flow counts against this cell whatever signs are stored.
      for (const auto& ei : g.cells[i])
        for (const auto& em : g.cells[m])
          if (ei.first == em.first) k[i][m] -= length(g, g.branches[ei.first]) / g.branches[ei.first].t;
    }
  }
  // When no wall belongs to more than two cells, each diagonal entry is at least the sum of the
  // magnitudes beside it, which is why elimination without row exchanges is workable.
  return solve_natural(std::move(k), std::move(rhs), stop);
}

// Integrates the sectorial coordinate along the branches from node 0, about the pole (py, pz).
// Nodes that no branch chain links to node 0 keep NaN, and the caller has to test for it.
vlx_base::Result<std::vector<double>, ThinWallError> nodal_omega(const WallGraph& g, double py, double pz,
                                                                 vlx_base::StopCheck& stop) {
  // psi_k: the circulatory flow carried by branch k (zero outside cells).
  std::vector<double> psi(g.branches.size(), 0.0);
  if (!g.cells.empty()) {
    VLX_TRY(q, cell_flows(g, stop));
    // A wall between two cells receives their flows with opposite signs and so carries the
    // difference.
    for (size_t i = 0; i < g.cells.size(); ++i)
      for (const auto& [k, sign] : g.cells[i]) psi[k] += (sign < 0 ? -1.0 : 1.0) * q[i];
  }
  std::vector<double> inc(g.branches.size());
  for (size_t k = 0; k < g.branches.size(); ++k) {
    const Branch& br = g.branches[k];
    const Pt& a = g.nodes[br.a];
    const Pt& b = g.nodes[br.b];
    // Twice the area swept by the line from the pole to a point moving from a to b, signed by the
    // direction of turning.
    inc[k] = (a[0] - py) * (b[1] - a[1]) - (a[1] - pz) * (b[0] - a[0]);
    // Round a closed cell the swept part adds up to twice the area, and by the cell_flows
    // equations this term takes off the same amount. The coordinate therefore returns to its start
    // value, and it does not matter which branch reaches a node first.
    if (psi[k] != 0.0) inc[k] -= psi[k] * length(g, br) / br.t;
  }
  const size_t n = g.nodes.size();
  std::vector<double> w(n, std::nan(""));
  std::vector<bool> known(n, false);
  if (n == 0) return w;
  w[0] = 0.0;
  known[0] = true;
  // Every sweep that continues has fixed at least one more node, so n sweeps are enough whatever
  // the branch order.
  for (size_t sweep = 0; sweep < n; ++sweep) {
    if (stop.requested()) return Err{ThinWallError::of(K::Interrupted)};
    bool assigned = false;
    for (size_t k = 0; k < g.branches.size(); ++k) {
      const Branch& br = g.branches[k];
      if (known[br.a] && !known[br.b]) {
        w[br.b] = w[br.a] + inc[k];
        known[br.b] = assigned = true;
      } else if (known[br.b] && !known[br.a]) {
        // Walking the branch from b to a reverses the increment.
        w[br.a] = w[br.b] - inc[k];
        known[br.a] = assigned = true;
      }
    }
    if (!assigned) break;
  }
  return w;
}

// Compares the energy of the shear flow with that of a uniform shear to get an effective area. An
// empty optional is a valid outcome, not an error: the section has practically no bending
// stiffness for this axis.
vlx_base::Result<std::optional<double>, ThinWallError> reduced_shear(const WallGraph& g, const SectionGeometry& geo,
                                                                     ShearAxis axis, vlx_base::StopCheck& stop) {
  const bool along_z = axis == ShearAxis::Z;
  const double inertia = along_z ? geo.iy : geo.iz;
  const size_t c = along_z ? 1 : 0;
  if (!std::isfinite(inertia)) return Err{ThinWallError::non_finite("shear inertia")};
  // A straight strip lying along the first axis has no spread in the second coordinate, so iy is
  // about zero and the Z direction gets no value. The limit is relative, so the units of the input
  // do not matter.
  if (inertia <= 1e-12 * (geo.iy + geo.iz)) return std::optional<double>{};
  const size_t nn = g.nodes.size(), nb = g.branches.size();
  std::vector<double> d(nn);
  for (size_t m = 0; m < nn; ++m) d[m] = g.nodes[m][c] - geo.centroid[c];
  std::vector<double> big_q(nb), tl(nb);
  for (size_t k = 0; k < nb; ++k) {
    const Branch& br = g.branches[k];
    tl[k] = br.t * length(g, br);
    // First moment of the branch area about the centroid: with t = 0.1, length 2 and end distances
    // 1 and 3 it is 0.2 * 4 / 2 = 0.4.
    big_q[k] = tl[k] * (d[br.a] + d[br.b]) / 2.0;
  }
  const Search s = depth_first(g);
  for (size_t m = 0; m < nn; ++m)
    if (!s.seen[m]) return Err{ThinWallError::non_finite("shear first-moment (disconnected graph)")};

  double energy = 0.0;
  if (g.cells.empty()) {
    std::vector<double> acc(nn, 0.0);
    // Backwards through the order, children are complete before they are added to their parent.
    // acc of a node is then the first moment of everything hanging beyond it; the root at position
    // 0 has no parent and is left out.
    for (size_t r = s.order.size(); r-- > 1;) {
      const size_t child = s.order[r];
      acc[s.parent[child]] += acc[child] + big_q[s.via[child]];
    }
    for (size_t r = 1; r < s.order.size(); ++r) {
      const size_t child = s.order[r];
      const size_t k = s.via[child];
      const Branch& br = g.branches[k];
      // Integrates from the child end, where the flow is what the outer part of the tree has
      // gathered, towards the parent.
      energy += (length(g, br) / br.t) * flow_square_integral(acc[child], tl[k], d[child], d[s.parent[child]]);
    }
  } else {
    // The unknowns are one start flow per branch; the equations are one balance per node but the
    // last, plus one per cell. Two cells sharing a wall, with 6 nodes and 7 branches, fit: 6 + 2 =
    // 7 + 1.
    if (nn + g.cells.size() != nb + 1) return Err{ThinWallError::of(K::SingularTorsion)};
    std::vector<std::vector<double>> a(nb, std::vector<double>(nb, 0.0));
    std::vector<double> rhs(nb, 0.0);
    size_t row = 0;
    // The last node is left out because its balance follows from the others: the first moments
    // about the centroid sum to zero.
    for (size_t m = 0; m + 1 < nn; ++m, ++row) {
      if (stop.requested()) return Err{ThinWallError::of(K::Interrupted)};
      for (size_t k = 0; k < nb; ++k) {
        if (g.branches[k].a == m) a[row][k] += 1.0;
        // A branch arrives at its b end with its start flow plus its own first moment, and that
        // known part moves to the right-hand side.
        if (g.branches[k].b == m) {
          a[row][k] -= 1.0;
          rhs[row] += big_q[k];
        }
      }
    }
    // Zero twist round each cell: sum sign (L/t) (mean flow) = 0, the mean
    // flow of a branch being q_k + t L (2 d_a + d_b) / 6.
    for (const auto& cell : g.cells) {
      for (const auto& [k, sign] : cell) {
        const Branch& br = g.branches[k];
        const double w = (sign < 0 ? -1.0 : 1.0) * length(g, br) / br.t;
        a[row][k] += w;
        rhs[row] -= w * tl[k] * (2.0 * d[br.a] + d[br.b]) / 6.0;
      }
      ++row;
    }
    // Row exchanges are needed here, as a branch that does not touch the node of its row leaves a
    // zero on the diagonal.
    VLX_TRY(q, solve_pivoting(std::move(a), std::move(rhs), stop));
    for (size_t k = 0; k < nb; ++k) {
      const Branch& br = g.branches[k];
      energy += (length(g, br) / br.t) * flow_square_integral(q[k], tl[k], d[br.a], d[br.b]);
    }
  }
  if (!std::isfinite(energy) || !(energy > 0.0)) return Err{ThinWallError::non_finite("shear energy")};
  return std::optional<double>{inertia * inertia / energy};
}

vlx_base::Result<ThinWallProperties, ThinWallError> WallGraph::properties(vlx_base::StopCheck& stop) const {
  if (branches.empty()) return Err{ThinWallError::of(K::NoBranches)};
  for (const Pt& p : nodes) {
    if (!std::isfinite(p[0])) return Err{ThinWallError::non_finite("node.y")};
    if (!std::isfinite(p[1])) return Err{ThinWallError::non_finite("node.z")};
  }
  for (size_t k = 0; k < branches.size(); ++k) {
    const Branch& br = branches[k];
    // These index checks must come before any length or area is computed, since the helpers read
    // nodes and branches unchecked.
    if (br.a >= nodes.size()) return Err{ThinWallError::at(K::MissingNode, k, br.a)};
    if (br.b >= nodes.size()) return Err{ThinWallError::at(K::MissingNode, k, br.b)};
    if (!std::isfinite(br.t)) return Err{ThinWallError::non_finite("branch.thickness")};
    if (br.t <= 0.0) return Err{ThinWallError::at(K::Thickness, k, 0, br.t)};
    if (nodes[br.a] == nodes[br.b]) return Err{ThinWallError::at(K::ZeroLength, k)};
  }
  for (size_t c = 0; c < cells.size(); ++c) {
    for (const auto& [k, sign] : cells[c])
      if (k >= branches.size()) return Err{ThinWallError::at(K::MissingBranch, c, k)};
    VLX_TRY(area, cell_area(c));
    (void)area;
  }

  ThinWallProperties p;
  SectionGeometry geo;
  double a = 0.0, sy = 0.0, sz = 0.0, syy = 0.0, szz = 0.0, syz = 0.0;
  for (const Branch& br : branches) {
    const Pt& ra = nodes[br.a];
    const Pt& rb = nodes[br.b];
    const double tl = br.t * length(*this, br);
    a += tl;
    sy += tl * (ra[0] + rb[0]) / 2.0;
    sz += tl * (ra[1] + rb[1]) / 2.0;
    // Exact integral of the squared coordinate along a straight centreline: from 0 to 3 the mean
    // square is 9 / 3 = 3. The wall's own bending inertia across its thickness is not included.
    syy += tl * (ra[0] * ra[0] + ra[0] * rb[0] + rb[0] * rb[0]) / 3.0;
    szz += tl * (ra[1] * ra[1] + ra[1] * rb[1] + rb[1] * rb[1]) / 3.0;
    syz += tl * (2.0 * ra[0] * ra[1] + ra[0] * rb[1] + rb[0] * ra[1] + 2.0 * rb[0] * rb[1]) / 6.0;
  }
  if (!std::isfinite(a) || !(a > 0.0)) return Err{ThinWallError::non_finite("area")};
  geo.area = a;
  geo.centroid = {sy / a, sz / a};
  geo.iz = syy - a * geo.centroid[0] * geo.centroid[0];
  geo.iy = szz - a * geo.centroid[1] * geo.centroid[1];
  geo.iyz = syz - a * geo.centroid[0] * geo.centroid[1];
  p.area = a;
  p.centroid = geo.centroid;
  p.iy = geo.iy;
  p.iz = geo.iz;
  p.iyz = geo.iyz;
  p.principal = principal_axes(geo.iy, geo.iz, geo.iyz);

  // St-Venant torsion.
  if (cells.empty()) {
    // An open section adds up length times thickness cubed over three: a wall 3 long and 0.1 thick
    // gives 0.001.
    for (const Branch& br : branches) p.j += length(*this, br) * br.t * br.t * br.t / 3.0;
  } else {
    VLX_TRY(q, cell_flows(*this, stop));
    // The areas were checked at the top, so dereferencing the result is valid. Only the cells
    // contribute here; open branches attached to them add nothing to j.
    for (size_t i = 0; i < cells.size(); ++i) p.j += 2.0 * (*cell_area(i)) * q[i];
  }
  if (!std::isfinite(p.j)) return Err{ThinWallError::non_finite("torsion J")};

  // Shear centre and warping.
  const Pt& cg = geo.centroid;
  // The first pass takes the centroid as pole. Its coordinate is needed only to locate the shear
  // centre; the warping constant uses a second pass about that point.
  VLX_TRY(w0, nodal_omega(*this, cg[0], cg[1], stop));
  for (double v : w0)
    if (std::isnan(v)) return Err{ThinWallError::non_finite("sectorial omega (disconnected graph)")};
  double s_y = 0.0, s_z = 0.0;
  for (const Branch& br : branches) {
    const double tl = br.t * length(*this, br);
    const double wa = w0[br.a], wb = w0[br.b];
    const double ya = nodes[br.a][0] - cg[0], yb = nodes[br.b][0] - cg[0];
    const double za = nodes[br.a][1] - cg[1], zb = nodes[br.b][1] - cg[1];
    // Exact integral of a product of two linear functions over the branch, here the sectorial
    // coordinate and the distance from the centroid.
    s_y += tl * (2.0 * wa * ya + wa * yb + wb * ya + 2.0 * wb * yb) / 6.0;
    s_z += tl * (2.0 * wa * za + wa * zb + wb * za + 2.0 * wb * zb) / 6.0;
  }
  const double det = geo.iy * geo.iz - geo.iyz * geo.iyz;
  if (!std::isfinite(det)) return Err{ThinWallError::non_finite("sectorial (degenerate inertia)")};
  const double scale = geo.iy + geo.iz;
  // For a straight section the determinant vanishes and the offset cannot be solved for, so
  // shear_centre keeps its initial value. The limit scales with the square of the inertias, as det
  // does.
  if (det > 1e-18 * scale * scale)
    p.shear_centre = {(geo.iz * s_z - geo.iyz * s_y) / det, (geo.iyz * s_z - geo.iy * s_y) / det};
  // The shear centre is stored relative to the centroid, so the centroid is added back to obtain
  // the pole in node coordinates.
  VLX_TRY(w, nodal_omega(*this, cg[0] + p.shear_centre[0], cg[1] + p.shear_centre[1], stop));
  for (double v : w)
    if (std::isnan(v)) return Err{ThinWallError::non_finite("sectorial omega (shear-centre pole)")};
  double wbar = 0.0;
  // nodal_omega sets node 0 to zero arbitrarily. Subtracting the area-weighted mean removes that
  // choice from the warping constant.
  for (const Branch& br : branches) wbar += br.t * length(*this, br) * (w[br.a] + w[br.b]) / 2.0;
  wbar /= a;
  double iw = 0.0;
  for (const Branch& br : branches) {
    const double ua = w[br.a] - wbar, ub = w[br.b] - wbar;
    iw += br.t * length(*this, br) * (ua * ua + ua * ub + ub * ub) / 3.0;
  }
  if (!std::isfinite(iw)) return Err{ThinWallError::non_finite("warping I_w")};
  p.warping_constant = iw;

  VLX_TRY(asz, reduced_shear(*this, geo, ShearAxis::Z, stop));
  VLX_TRY(asy, reduced_shear(*this, geo, ShearAxis::Y, stop));
  p.a_sz = asz;
  p.a_sy = asy;
  return p;
}

}  // namespace vlx_thinwall
