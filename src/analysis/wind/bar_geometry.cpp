/*
 * Gives the wind analyses a bar's axes and length, the motion along it, and the nodal loads
 * equivalent to a force on it. Geometry comes first: flexible_geometry moves the node-to-node line
 * by the rigid offsets. bar_ends then projects nodal displacements onto those axes, and motion_at
 * interpolates between the ends. consistent_loads runs the same path backwards, from a point on
 * the bar to its nodes. Both directions share bending_weights, which keeps the work of the loads
 * equal to that of the nodal forces.
 */
#include "analysis/wind/bar_geometry.hpp"

#include "elements/gauss_legendre.hpp"
#include "elements/hermite.hpp"
#include "elements/local_frame.hpp"
#include "model/bar_chord.hpp"

namespace vlx_analysis::wind {

NodePositions node_positions(const vlx_model::Model& model) {
  NodePositions out;
  // Assignment rather than insertion: if an id occurs twice, the later position wins.
  for (const auto& nd : model.nodes) out[nd.id] = nd.pos;
  return out;
}

namespace {

// The geometry of `bar` drawn from p1 to p2, rolled by its beta; a zero
// length is an error naming the bar.
vlx_base::Result<BarGeometry, WindError> between(const vlx_model::Vec3& p1, const vlx_model::Vec3& p2,
                                                 const vlx_model::Bar& bar) {
  // Any failure of local_frame is reported as a zero-length bar.
  auto fr = vlx_elements::local_frame(p1, p2, bar.beta);
  if (!fr) return vlx_base::Err{WindError::bar(WindError::Kind::ZeroLengthBar, bar.id)};
  return BarGeometry{p1, p2, fr->length, Vec3{fr->x[0], fr->x[1], fr->x[2]}, Vec3{fr->y[0], fr->y[1], fr->y[2]},
                     Vec3{fr->z[0], fr->z[1], fr->z[2]}};
}

}  // namespace

vlx_base::Result<BarGeometry, WindError> bar_geometry(const NodePositions& nodes, const vlx_model::Bar& bar) {
  auto i1 = nodes.find(bar.n1);
  if (i1 == nodes.end()) return vlx_base::Err{WindError::missing_node(bar.id, bar.n1)};
  auto i2 = nodes.find(bar.n2);
  if (i2 == nodes.end()) return vlx_base::Err{WindError::missing_node(bar.id, bar.n2)};
  return between(i1->second, i2->second, bar);
}

vlx_base::Result<BarGeometry, WindError> flexible_geometry(const NodePositions& nodes, const vlx_model::Bar& bar) {
  auto g = bar_geometry(nodes, bar);
  // An error from bar_geometry is passed on before g is dereferenced below.
  if (!g || !(bar.ecc_or || bar.ecc_ex)) return g;
  const vlx_model::Vec3 e1 = vlx_model::bar_end(g->p1, bar.ecc_or), e2 = vlx_model::bar_end(g->p2, bar.ecc_ex);
  // Equal offsets move the node-to-node line without turning it: its length
  // and axes stay, as the bar's element keeps them.
  if (!vlx_model::offsets_differ(bar)) {
    g->p1 = e1;
    g->p2 = e2;
    return g;
  }
  // Unequal offsets change both length and direction, so the frame is built anew. Ends that the
  // offsets bring together give the zero-length error here, even where the nodes themselves are
  // apart.
  return between(e1, e2, bar);
}

Vec3 offset_arm(const std::optional<vlx_model::Vec3>& ecc) {
  if (!ecc) return Vec3{};
  return Vec3{ecc->x, ecc->y, ecc->z};
}

// Adds r x e to the node's translation, linear in the rotation. A rotation of 0.01 about z with an
// offset of 2 along y gives -0.01 * 2 = -0.02 along x. The vector must hold six entries from `at`
// on.
Vec3 end_translation(const std::vector<double>& u, size_t at, const std::optional<vlx_model::Vec3>& ecc) {
  const double* t = &u[at];
  if (!ecc) return Vec3{t[0], t[1], t[2]};
  const double* r = t + 3;
  const Vec3 e = offset_arm(ecc);
  return Vec3{t[0] + (r[1] * e[2] - r[2] * e[1]), t[1] + (r[2] * e[0] - r[0] * e[2]),
              t[2] + (r[0] * e[1] - r[1] * e[0])};
}

// The counterpart of end_translation: f . (r x e) equals r . (e x f), so a force moved to the node
// with this moment does the same work as at the bar end.
Vec3 offset_moment(const std::optional<vlx_model::Vec3>& ecc, const Vec3& f) {
  const vlx_elements::Vec3d m = vlx_elements::arm_moment(ecc, vlx_elements::Vec3d(f[0], f[1], f[2]));
  return Vec3{m[0], m[1], m[2]};
}

}  // namespace vlx_analysis::wind

namespace vlx_analysis::wind {

const std::array<BarStation, kBarStations>& bar_stations() {
  static const std::array<BarStation, kBarStations> rule = [] {
    std::array<BarStation, kBarStations> r{};
    double at = 0.0;
    for (size_t i = 0; i < kBarStations; ++i) {
      r[i].xi = vlx_elements::kGauss4Nodes[i];
      r[i].share = vlx_elements::kGauss4Weights[i];
      r[i].lo = at;
      // The cells are laid end to end by adding up the shares: about 0.174, then 0.326 more, ends
      // the second cell at 0.5. The last edge is set to exactly 1 so that rounding leaves no gap
      // at the bar's end.
      at = i + 1 == kBarStations ? 1.0 : at + r[i].share;
      r[i].hi = at;
    }
    return r;
  }();
  return rule;
}

namespace {

double dot3(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}  // namespace

BarEnds bar_ends(const std::vector<double>& u, size_t at1, size_t at2, const vlx_model::Bar& bar,
                 const BarGeometry& flex) {
  BarEnds e;
  const size_t at[2] = {at1, at2};
  const std::optional<vlx_model::Vec3>* ecc[2] = {&bar.ecc_or, &bar.ecc_ex};
  for (size_t k = 0; k < 2; ++k) {
    const Vec3 t = end_translation(u, at[k], *ecc[k]);
    // The rotation needs no offset term, as a rigid arm turns by the same angle at both of its
    // ends.
    const Vec3 r{u[at[k] + 3], u[at[k] + 4], u[at[k] + 5]};
    e.ux[k] = dot3(flex.ex, t);
    e.uy[k] = dot3(flex.ey, t);
    e.uz[k] = dot3(flex.ez, t);
    e.tx[k] = dot3(flex.ex, r);
    e.sy[k] = dot3(flex.ez, r);   // dv/dx: the rotation about local z
    e.sz[k] = -dot3(flex.ey, r);  // dw/dx: minus the rotation about local y
  }
  return e;
}

std::array<double, 4> bending_weights(double xi, double length, bool released_1, bool released_2) {
  std::array<double, 4> h = vlx_elements::hermite(xi, length);
  // A slope free of moment, that of the prismatic bar: one end released,
  // s = 1.5 (v2 - v1) / L - 0.5 s_other; both, the chord's (v2 - v1) / L.
  if (released_1 && released_2) {
    // With both slopes equal to (v2 - v1) / L, their weights h[1] and h[3] pass to the
    // translations: subtracted at v1, added at v2. The translation weights keep their sum of 1.
    const double c = (h[1] + h[3]) / length;
    return {h[0] - c, 0.0, h[2] + c, 0.0};
  }
  if (released_1) {
    // At xi = 0.5 and L = 10 the Hermite weights are {0.5, 1.25, 0.5, -1.25}; c = 0.1875 gives
    // {0.3125, 0, 0.6875, -1.875}. These are the 5/16 and 11/16 end reactions and the 3L/16
    // fixed-end moment of a propped beam under a unit midspan force.
    const double c = 1.5 * h[1] / length;
    return {h[0] - c, 0.0, h[2] + c, h[3] - 0.5 * h[1]};
  }
  if (released_2) {
    const double c = 1.5 * h[3] / length;
    return {h[0] - c, h[1] - 0.5 * h[3], h[2] + c, 0.0};
  }
  return h;
}

BarMotion motion_at(const BarEnds& e, const vlx_model::Bar& bar, const BarGeometry& flex, double xi) {
  const double L = flex.length;
  // Deflection along local y turns the section about local z, so it is the rz releases that shape
  // ny, while the ry releases shape nz.
  const auto ny = bending_weights(xi, L, bar.releases.rz_or, bar.releases.rz_ex);
  const auto nz = bending_weights(xi, L, bar.releases.ry_or, bar.releases.ry_ex);
  const double ax = (1.0 - xi) * e.ux[0] + xi * e.ux[1];
  const double v = ny[0] * e.uy[0] + ny[1] * e.sy[0] + ny[2] * e.uy[1] + ny[3] * e.sy[1];
  const double w = nz[0] * e.uz[0] + nz[1] * e.sz[0] + nz[2] * e.uz[1] + nz[3] * e.sz[1];
  BarMotion m;
  for (size_t c = 0; c < 3; ++c) m.t[c] = flex.ex[c] * ax + flex.ey[c] * v + flex.ez[c] * w;
  m.twist = (1.0 - xi) * e.tx[0] + xi * e.tx[1];
  return m;
}

std::array<double, 12> consistent_loads(const vlx_model::Bar& bar, const BarGeometry& flex, double xi, const Vec3& f,
                                        double t) {
  const double L = flex.length;
  // These must stay the weights motion_at uses, releases included; if the two differed, the nodal
  // loads would no longer do the work of f and t.
  const auto ny = bending_weights(xi, L, bar.releases.rz_or, bar.releases.rz_ex);
  const auto nz = bending_weights(xi, L, bar.releases.ry_or, bar.releases.ry_ex);
  const double fx = dot3(flex.ex, f), fy = dot3(flex.ey, f), fz = dot3(flex.ez, f);
  // Local end values: forces along x, y, z and moments about x, y, z; a
  // slope dw/dx is minus the rotation about y.
  const double lin[2] = {1.0 - xi, xi};
  std::array<double, 12> out{};
  const std::optional<vlx_model::Vec3>* ecc[2] = {&bar.ecc_or, &bar.ecc_ex};
  for (size_t k = 0; k < 2; ++k) {
    // The weights are ordered v1, s1, v2, s2, so 2k selects the translation weight of end k and 2k
    // + 1 its slope weight, which becomes the end moment.
    const double ax = lin[k] * fx, fy_k = ny[2 * k] * fy, fz_k = nz[2 * k] * fz;
    const double mx = lin[k] * t, my = -nz[2 * k + 1] * fz, mz = ny[2 * k + 1] * fy;
    Vec3 force{}, moment{};
    for (size_t c = 0; c < 3; ++c) {
      force[c] = flex.ex[c] * ax + flex.ey[c] * fy_k + flex.ez[c] * fz_k;
      moment[c] = flex.ex[c] * mx + flex.ey[c] * my + flex.ez[c] * mz;
    }
    // Taken after the sum over the axes, when the force is in global components like the offset.
    // Moving it to the node adds a moment and leaves the force as it is.
    const Vec3 arm = offset_moment(*ecc[k], force);
    for (size_t c = 0; c < 3; ++c) {
      out[6 * k + c] = force[c];
      out[6 * k + 3 + c] = moment[c] + arm[c];
    }
  }
  return out;
}

}  // namespace vlx_analysis::wind
