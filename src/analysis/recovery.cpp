// Result recovery: displacements, bar end forces, released-end rotations and
// span-load polynomials.
#include "analysis/recovery.hpp"

#include <variant>

#include "assembly/force_loads.hpp"
#include "model/section_along_bar.hpp"

namespace vlx_analysis {

using vlx_assembly::BarKinematics;
using vlx_assembly::DofMap;
using vlx_assembly::NodeRotations;
using vlx_elements::Mat3;
using vlx_elements::Vec12;
using vlx_elements::Vec3d;

namespace {

// u <- Q u for the six entries at p (Q row by row).
void rotate_node(const vlx_assembly::NodeRotation& q, double* u) {
  // Each row reads all six old entries, so the product is built aside and copied back only when
  // complete.
  double out[6];
  for (int r = 0; r < 6; ++r) {
    double s = 0.0;
    for (int c = 0; c < 6; ++c) s += q[6 * r + c] * u[c];
    out[r] = s;
  }
  for (int r = 0; r < 6; ++r) u[r] = out[r];
}

}  // namespace

// A DOF with neither an equation nor an imposed value keeps the initial zero. Imposed values are
// written before the rotation, so at a skew node they count as given in the node's own axes and
// are turned to global together with the solved entries; rotating first would leave them unturned.
std::vector<double> scatter_full_displacements(const DofMap& map, const NodeRotations& rotations,
                                               const Eigen::Ref<const Eigen::VectorXd>& solution,
                                               const ImposedList& imposed) {
  std::vector<double> u(map.n_full(), 0.0);
  for (size_t j = 0; j < u.size(); ++j)
    if (auto e = map.equation(j)) u[j] = solution[static_cast<Eigen::Index>(*e)];
  for (const auto& [j, v] : imposed) u[j] = v;
  for (size_t p = 0; p < rotations.size(); ++p)
    if (rotations[p]) rotate_node(*rotations[p], &u[6 * p]);
  return u;
}

// Follows the same order as scatter_full_displacements and must stay in step with it, so that both
// give equal values for a node. For p = 2 the DOFs are 12 to 17, and an imposed entry at j = 14
// lands in u[2]. A position past the end of rotations is taken as not skew.
std::array<double, 6> node_displacements(const DofMap& map, const NodeRotations& rotations,
                                         const Eigen::Ref<const Eigen::VectorXd>& solution,
                                         const ImposedList& imposed, size_t p) {
  std::array<double, 6> u{};
  for (size_t c = 0; c < 6; ++c)
    if (auto e = map.equation(6 * p + c)) u[c] = solution[static_cast<Eigen::Index>(*e)];
  for (const auto& [j, v] : imposed)
    if (j >= 6 * p && j < 6 * p + 6) u[j - 6 * p] = v;
  if (p < rotations.size() && rotations[p]) rotate_node(*rotations[p], u.data());
  return u;
}

BarForces bar_forces_record(int64_t bar_id, const BarKinematics& bar, const BarRecovery& rec,
                            const Vec12& bar_end_loads) {
  BarForces bf;
  bf.bar = bar_id;
  bf.length = bar.length;
  // The elastic forces contain the effect of the equivalent loads put on the nodes; taking the
  // bar's own end loads off again leaves the forces acting at its ends.
  const Vec12 f = rec.f_e - bar_end_loads;
  for (int k = 0; k < 12; ++k) {
    bf.f_local[k] = f[k];
    bf.d_local[k] = rec.d_local[k];
  }
  bf.eiy = bar.e * bar.iy;
  bf.eiz = bar.e * bar.iz;
  // A bar without a shear area is recorded with 0, so a reader must test for zero before dividing
  // by this rigidity.
  bf.gasy = bar.shear_area_y ? bar.g * *bar.shear_area_y : 0.0;
  bf.gasz = bar.shear_area_z ? bar.g * *bar.shear_area_z : 0.0;
  return bf;
}

// Goes from nodes to bar ends and back: eccentricity transform in global axes, rotation to local
// axes, stiffness, then the transposes in the opposite order. The way back must mirror the way in,
// or the nodal forces would not do the same work as the end forces. The 12 entries are handled as
// four triples because the 3x3 frame turns the translations and rotations of each end separately.
BarRecovery recover_bar_forces(const BarKinematics& bar, const Vec12& node_disp) {
  const Vec12 d = bar.ecc_transform ? Vec12(*bar.ecc_transform * node_disp) : node_disp;
  BarRecovery out;
  for (int b = 0; b < 4; ++b) out.d_local.segment<3>(3 * b) = bar.frame * d.segment<3>(3 * b);
  out.f_e = bar.k_local * out.d_local;
  Vec12 g;
  for (int b = 0; b < 4; ++b) g.segment<3>(3 * b) = bar.frame.transpose() * out.f_e.segment<3>(3 * b);
  out.g = bar.ecc_transform ? Vec12(bar.ecc_transform->transpose() * g) : g;
  return out;
}

// Runs in two passes: the first replays the condensation on the load vector to learn what each
// step eliminated, the second solves the released DOFs back from those values. It needs the loads
// from before condensation, since condensed ones have already lost the eliminated entries.
void recover_released_rotations(const BarKinematics& bar, const Vec12& unreleased_loads, Vec12& d_local) {
  const auto& steps = bar.release.steps();
  if (steps.empty()) return;
  // The load entry each step eliminated, as it stood when that step ran.
  std::vector<double> eliminated(steps.size());
  Vec12 v = unreleased_loads;
  for (size_t s = 0; s < steps.size(); ++s) {
    const auto& st = steps[s];
    eliminated[s] = v[st.dof];
    // The ratio is taken before v changes; the subtraction passes this step's load on to the
    // remaining DOFs, so later steps record updated entries.
    const double ratio = v[st.dof] / st.pivot;
    v -= st.col * ratio;
    v[st.dof] = 0.0;
  }
  // Each step's row is the zero end-moment condition of its DOF given the
  // DOFs still present after it, so the steps solve back in reverse order.
  for (size_t s = steps.size(); s-- > 0;) {
    const auto& st = steps[s];
    double coupled = 0.0;
    for (int j = 0; j < 12; ++j)
      if (j != st.dof) coupled += st.col[j] * d_local[j];
    // With an eliminated load of 8, a pivot of 4 and a coupling of 6 from the other DOFs, the end
    // rotation is (8 - 6) / 4 = 0.5. Writing it into d_local at once lets the earlier steps,
    // solved next, use it.
    d_local[st.dof] = (eliminated[s] - coupled) / st.pivot;
  }
}

bool is_span_load(const vlx_model::Load& load) {
  using namespace vlx_model;
  switch (kind_of(load)) {
    case LoadKind::BarUniform:
    case LoadKind::BarParabolic:
    case LoadKind::SelfWeight: return true;
    case LoadKind::BarLinear: {
      const auto& l = std::get<BarLinear>(load);
      // A linear load over part of the span is left out because a single polynomial over the whole
      // bar cannot describe it; the tolerances only absorb rounding at the two ends.
      return l.x1 <= 1e-12 && l.x2 >= 0.999999999999;
    }
    default: return false;
  }
}

namespace {

using Coef = std::array<double, 9>;

void add_constant(Coef& c, const Vec3d& q) {
  for (int k = 0; k < 3; ++k) c[3 * k] += q[k];
}
void add_linear(Coef& c, const Vec3d& q1, const Vec3d& q2) {
  for (int k = 0; k < 3; ++k) {
    c[3 * k] += q1[k];
    c[3 * k + 1] += q2[k] - q1[k];
  }
}
// The quadratic through q0, qm, q1 at xi = 0, 0.5, 1.
void add_parabolic(Coef& c, const Vec3d& q0, const Vec3d& qm, const Vec3d& q1) {
  // The coefficients belong to c0 + c1 xi + c2 xi^2. For values 0, 3 and 4 they are 0, 8 and -4,
  // which gives back 4 - 1 = 3 at xi = 0.5 and 8 - 4 = 4 at xi = 1.
  for (int k = 0; k < 3; ++k) {
    c[3 * k] += q0[k];
    c[3 * k + 1] += 4.0 * qm[k] - 3.0 * q0[k] - q1[k];
    c[3 * k + 2] += 2.0 * (q0[k] + q1[k]) - 4.0 * qm[k];
  }
}

}  // namespace

std::optional<std::vector<std::array<double, 9>>> span_load_polynomials(const std::vector<BarKinematics>& bars,
                                                                       const std::vector<vlx_model::Load>& loads,
                                                                       const vlx_model::IdMap& bar_positions) {
  using namespace vlx_model;
  bool any = false;
  for (const auto& l : loads) any = any || is_span_load(l);
  if (!any) return std::nullopt;

  // Starts from zero and adds, so several loads on one bar sum up and an unloaded bar keeps zero
  // coefficients.
  std::vector<Coef> out(bars.size(), Coef{});
  // A load naming a bar that is not in the list is skipped, not reported.
  auto bar_of = [&](Id id) -> std::optional<size_t> {
    auto p = lookup(bar_positions, id);
    if (!p || *p >= bars.size()) return std::nullopt;
    return p;
  };
  for (const auto& load : loads) {
    if (!is_span_load(load)) continue;
    if (const auto* u = std::get_if<BarUniform>(&load)) {
      if (auto p = bar_of(u->bar))
        add_constant(out[*p], vlx_assembly::to_local_load(Vec3d(u->wx, u->wy, u->wz), u->frame, bars[*p].frame));
    } else if (const auto* l = std::get_if<BarLinear>(&load)) {
      if (auto p = bar_of(l->bar)) {
        const Mat3& r = bars[*p].frame;
        add_linear(out[*p], vlx_assembly::to_local_load(Vec3d(l->wx1, l->wy1, l->wz1), l->frame, r),
                   vlx_assembly::to_local_load(Vec3d(l->wx2, l->wy2, l->wz2), l->frame, r));
      }
    } else if (const auto* q = std::get_if<BarParabolic>(&load)) {
      if (auto p = bar_of(q->bar)) {
        const Mat3& r = bars[*p].frame;
        add_parabolic(out[*p], vlx_assembly::to_local_load(Vec3d(q->wx0, q->wy0, q->wz0), q->frame, r),
                      vlx_assembly::to_local_load(Vec3d(q->wxm, q->wym, q->wzm), q->frame, r),
                      vlx_assembly::to_local_load(Vec3d(q->wx1, q->wy1, q->wz1), q->frame, r));
      }
    } else if (const auto* sw = std::get_if<SelfWeight>(&load)) {
      const Vec3d g(sw->gx, sw->gy, sw->gz);
      // Self weight names no bar, so it is spread over all of them.
      for (size_t p = 0; p < bars.size(); ++p) {
        const BarKinematics& b = bars[p];
        if (b.rho == 0.0) continue;
        auto w = [&](double xi) -> Vec3d {
          return b.frame * (b.rho * props_at(b.section_kind, xi).sx * g);
        };
        // The number of samples along the bar follows the section kind: one at midspan, two at the
        // ends, or three for the quadratic.
        switch (b.section_kind.index()) {
          case 0: add_constant(out[p], w(0.5)); break;
          case 1: add_linear(out[p], w(0.0), w(1.0)); break;
          default: add_parabolic(out[p], w(0.0), w(0.5), w(1.0)); break;
        }
      }
    }
  }
  return out;
}

}  // namespace vlx_analysis
