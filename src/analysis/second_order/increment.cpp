/*
 * Works out the axial force of each bar, and what its rigid arms carry, from a displacement
 * vector, and moves the matching geometric stiffness terms into right-hand sides, bar end forces
 * and reactions. A field from bar_field or increment_field is used whole, with the displacements
 * being solved, or reduced by field_change to a change that acts on the HeldShape. Forces are
 * tension-positive; geometric_end_share turns the sign round where it scales the matrix. Fields
 * and shapes are indexed by b.bar, whereas the bar records of a CaseResult go by loop position.
 * The subtracting functions work in place, so a repeated call takes the same share off twice.
 */
#include "analysis/second_order/increment.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <Eigen/LU>

#include "analysis/residual_check.hpp"
#include "analysis/statics/recovery.hpp"
#include "assembly/geometric_stiffness.hpp"
#include "assembly/self_weight_table.hpp"
#include "elements/frame_transform.hpp"
#include "elements/geometric_block.hpp"

namespace vlx_analysis::second_order {

using vlx_elements::Vec12;

// A vector of nothing but NaN reads 0.0, just like an empty one, so a caller for whom NaN matters
// has to test for it separately. An infinite entry does come through as infinity.
double max_abs(std::span<const double> v) {
  double m = 0.0;
  for (double x : v)
    if (!std::isnan(x)) m = std::max(m, std::abs(x));
  return m;
}

// No bounds are checked: v must hold six entries for each node up to the larger of n1 and n2. With
// n2 = 3 the second half reads v[18] to v[23] into d(6) to d(11).
Vec12 bar_end_values(const vlx_assembly::BarKinematics& b, std::span<const double> v) {
  Vec12 d;
  for (int c = 0; c < 6; ++c) {
    d(c) = v[b.n1 * 6 + c];
    d(6 + c) = v[b.n2 * 6 + c];
  }
  return d;
}

namespace {

double axial_share(std::span<const Vec12> end_loads, size_t bar) {
  return bar < end_loads.size() ? vlx_assembly::equivalent_axial_share(end_loads[bar]) : 0.0;
}

// The forces a bar's arms carry: its end forces in the deformed state, the
// elastic ones f less the share of its geometric stiffness for the axial
// force n at its local end displacements d, less its equivalent loads.
vlx_assembly::ArmForces arms_of(const vlx_assembly::BarKinematics& b, std::span<const Vec12> end_loads,
                                const Vec12& f, double n, const Vec12& d) {
  Vec12 held = f - geometric_end_share(b, n, d);
  if (b.bar < end_loads.size()) held -= end_loads[b.bar];
  return vlx_assembly::arm_forces(b, held);
}

// The zero tolerance makes this an exact test: the smallest non-zero component counts as carried,
// and so does NaN, which therefore goes on into the results.
bool carries(const vlx_assembly::ArmForces& a) { return !(a.origin.isZero(0.0) && a.extremity.isZero(0.0)); }

// The rounding bound of the mean axial force from local end displacements
// d: a few ulps of the products its two end forces sum.
double axial_rounding(const vlx_assembly::BarKinematics& b, const Vec12& d) {
  double terms = 0.0;
  // Absolute values are summed so that terms which cancel in the force still count in the bound:
  // products of 1e6 and -1e6 give no force but add 2e6 to terms. The 0.5 below goes with the mean
  // of the two end forces.
  for (int k = 0; k < 12; ++k) terms += (std::fabs(b.k_local()(0, k)) + std::fabs(b.k_local()(6, k))) * std::fabs(d[k]);
  return kRoundingUlps * std::numeric_limits<double>::epsilon() * 0.5 * terms;
}

}  // namespace

vlx_assembly::GeometricField bar_field(const std::vector<vlx_assembly::BarKinematics>& bars,
                                       std::span<const Vec12> end_loads, std::span<const double> u_full) {
  vlx_assembly::GeometricField out;
  out.axial.assign(bars.size(), 0.0);
  out.arms.assign(bars.size(), {});
  out.axial_rounding.assign(bars.size(), 0.0);
  for (size_t i = 0; i < bars.size(); ++i) {
    const auto& b = bars[i];
    const statics::BarRecovery rec = statics::recover_bar_forces(b, bar_end_values(b, u_full));
    // Results are stored at b.bar and not at i, so the list may be in another order than the
    // positions, but each b.bar has to be below bars.size().
    out.axial_rounding[b.bar] = axial_rounding(b, rec.d_local);
    out.axial[b.bar] = vlx_assembly::mean_axial(rec.f_e(0), rec.f_e(6)) + axial_share(end_loads, b.bar);
    // arms_of scales the geometric stiffness by the axial force stored just above, so that step
    // has to come first.
    if (b.ecc_transform) out.arms[b.bar] = arms_of(b, end_loads, rec.f_e, out.axial[b.bar], rec.d_local);
  }
  return out;
}

vlx_assembly::GeometricField increment_field(const std::vector<vlx_assembly::BarKinematics>& bars,
                                             std::span<const Vec12> end_loads,
                                             const vlx_assembly::GeometricField& acc,
                                             std::span<const double> du_full) {
  // The axial end forces only, rows 0 and 6 of the local stiffness against
  // the bar's local end displacements; the shears as well for a bar whose
  // arms carry them.
  const size_t n = std::min(acc.axial.size(), bars.size());
  vlx_assembly::GeometricField out;
  out.axial.assign(acc.axial.begin(), acc.axial.begin() + static_cast<std::ptrdiff_t>(n));
  out.arms.assign(n, {});
  for (size_t k = 0; k < n && k < acc.arms.size(); ++k) out.arms[k] = acc.arms[k];
  // The accumulated forces are fixed through the passes: only the
  // increment's own rounding moves from one pass to the next.
  out.axial_rounding.assign(n, 0.0);
  for (const auto& b : bars) {
    // A bar past the end of the accumulated field is left out of the result. A position that no
    // listed bar refers to keeps its accumulated forces, with a rounding bound of zero.
    if (b.bar >= out.axial.size()) continue;
    Vec12 d = bar_end_values(b, du_full);
    // The arm transform takes node values to bar ends in global axes, so it has to come before the
    // rotation into the local frame. held_shape undoes the two steps in reverse order.
    if (b.ecc_transform) d = *b.ecc_transform * d;
    Vec12 local;
    for (int k = 0; k < 4; ++k) local.segment<3>(3 * k) = b.frame * d.segment<3>(3 * k);
    double f0 = 0.0, f6 = 0.0;
    for (int k = 0; k < 4; ++k)
      for (int c = 0; c < 3; ++c) {
        f0 += b.k_local()(0, 3 * k + c) * local(3 * k + c);
        f6 += b.k_local()(6, 3 * k + c) * local(3 * k + c);
      }
    // The stored force is the total, which the arms step below relies on: with -100 accumulated,
    // an increment mean of -20 and a load share of 5, it is -115.
    out.axial[b.bar] = acc.axial[b.bar] + (vlx_assembly::mean_axial(f0, f6) + axial_share(end_loads, b.bar));
    out.axial_rounding[b.bar] = axial_rounding(b, local);
    if (b.ecc_transform) {
      const Vec12 f = b.k_local() * local;
      // The axial force is the total here while local holds the increment's displacements, so the
      // share taken off is KG_b(N) du. The share of the force change on the shape already held is
      // still included; take_held_share_off_arms removes it.
      const vlx_assembly::ArmForces inc = arms_of(b, end_loads, f, out.axial[b.bar], local);
      out.arms[b.bar].origin += inc.origin;
      out.arms[b.bar].extremity += inc.extremity;
    }
  }
  return out;
}

void fold_geometric_kfp(const std::vector<vlx_assembly::BarKinematics>& bars, const vlx_assembly::DofMap& map,
                        const vlx_assembly::NodeRotations& rotations, const vlx_assembly::GeometricField& field,
                        std::span<const double> v_full, std::span<double> out) {
  for (const auto& b : bars) {
    // The field must cover each b.bar, and so must its arms for a bar with offsets, since neither
    // index is checked here.
    const double nb = field.axial[b.bar];
    const vlx_assembly::ArmForces* arms = b.ecc_transform ? &field.arms[b.bar] : nullptr;
    // NaN compares unequal to zero, so a bar with a NaN axial force is not skipped and shows up in
    // out.
    if (nb == 0.0 && !(arms && carries(*arms))) continue;
    const vlx_elements::Mat12 g = vlx_assembly::bar_geometric_matrix(b, nb, rotations, arms);
    const Vec12 gv = vlx_elements::matvec12(g, bar_end_values(b, v_full));
    for (int i = 0; i < 12; ++i) {
      // Entry i is split into a node and a component: i = 8 with n2 = 3 gives 3 * 6 + 2 = 20. A
      // DOF without an equation receives nothing.
      const size_t full = (i < 6 ? b.n1 : b.n2) * 6 + static_cast<size_t>(i % 6);
      if (auto e = map.equation(full)) out[*e] += gv(i);
    }
  }
}

// The releases are condensed on the matrix for a unit compression and the force is applied
// afterwards, so the result is linear in n and the condensation does not depend on the force.
Vec12 geometric_end_share(const vlx_assembly::BarKinematics& b, double n, const Vec12& d) {
  using namespace vlx_elements;
  // The matrix the tangent holds for the bar, in its local axes: the unit
  // blocks through the release condensation, scaled by P = -N.
  Mat12 kg = Mat12::Zero();
  add_geometric_block(kg, kPlaneXY, 1.0, b.length, kSignXY);
  add_geometric_block(kg, kPlaneXZ, 1.0, b.length, kSignXZ);
  kg = b.release.congruence12(kg);
  // A bar in compression at N = -100 has P = 100.
  const double p = -n;
  Vec12 out;
  for (int r = 0; r < 12; ++r) {
    double s = 0.0;
    // Exact zeros are skipped because 0 * NaN is NaN: when n is NaN, a row without geometric
    // entries stays 0 and only the rows that the geometric stiffness touches become NaN.
    for (int c = 0; c < 12; ++c)
      if (kg(r, c) != 0.0) s += kg(r, c) * p * d[c];
    out[r] = s;
  }
  return out;
}

void subtract_geometric_end_forces(const std::vector<vlx_assembly::BarKinematics>& bars,
                                   std::span<const double> axial, statics::CaseResult& cr) {
  const size_t n = std::min(bars.size(), cr.bar_forces.size());
  for (size_t i = 0; i < n; ++i) {
    const auto& b = bars[i];
    const double nb = b.bar < axial.size() ? axial[b.bar] : 0.0;
    if (nb == 0.0) continue;
    const auto d = std::as_const(cr.bar_forces).d_local(i);
    const Vec12 share = geometric_end_share(b, nb, Eigen::Map<const Vec12>(d.data()));
    // f is a reference into cr, so the subtraction changes the stored record itself.
    auto& f = cr.bar_forces.f_local(i);
    for (int r = 0; r < 12; ++r) f[static_cast<size_t>(r)] -= share[r];
  }
}

HeldShape held_shape(const std::vector<vlx_assembly::BarKinematics>& bars, std::vector<Vec12> local) {
  HeldShape out;
  out.local = std::move(local);
  // The parameter has been moved from by now, hence the size of out.local. Zero nodes make
  // held_nodal_share add no arm term, so the bars skipped below need no other mark.
  out.nodes.assign(out.local.size(), Vec12::Zero());
  for (const auto& b : bars) {
    if (!b.ecc_transform || b.bar >= out.local.size() || out.local[b.bar].isZero(0.0)) continue;
    Vec12 g;
    // The transpose undoes local = frame * global of increment_field, which holds because the
    // frame is a rotation.
    for (int k = 0; k < 4; ++k) g.segment<3>(3 * k) = b.frame.transpose() * out.local[b.bar].segment<3>(3 * k);
    // The ends follow their nodes through the rigid arms: T_e u_nodes = u_ends.
    out.nodes[b.bar] = b.ecc_transform->partialPivLu().solve(g);
  }
  return out;
}

vlx_assembly::GeometricField field_change(const vlx_assembly::GeometricField& field,
                                          const vlx_assembly::GeometricField& acc) {
  vlx_assembly::GeometricField out;
  out.axial.assign(field.axial.size(), 0.0);
  out.arms.assign(field.axial.size(), {});
  for (size_t b = 0; b < out.axial.size(); ++b) {
    // A bar that acc does not hold counts with its whole force: -150 gives -50 against an
    // accumulated -100, and -150 against none. The rounding bounds are not carried into the
    // result.
    out.axial[b] = field.axial[b] - (b < acc.axial.size() ? acc.axial[b] : 0.0);
    if (b < field.arms.size()) {
      out.arms[b] = field.arms[b];
      if (b < acc.arms.size()) {
        out.arms[b].origin -= acc.arms[b].origin;
        out.arms[b].extremity -= acc.arms[b].extremity;
      }
    }
  }
  return out;
}

namespace {

// KG_b(delta) h of the bar's axial change on its held local end
// displacements, local and at its nodes in global axes.
vlx_assembly::ScatteredBarLoad held_share(const vlx_assembly::BarKinematics& b, double delta, const Vec12& held) {
  // A NaN delta passes the first test and is dropped only when the held displacements are exactly
  // zero.
  if (delta == 0.0 || held.isZero(0.0)) return {Vec12::Zero(), Vec12::Zero()};
  return vlx_assembly::scattered_bar_load(b, geometric_end_share(b, delta, held), true);
}

// The whole share at the bar's nodes, global axes.
Vec12 held_nodal_share(const vlx_assembly::BarKinematics& b, const vlx_assembly::GeometricField& delta,
                       const HeldShape& held, const vlx_assembly::NodeRotations& plain, Vec12* local) {
  // This has to be a named object, because h is a reference that may bind to it for the rest of
  // the function.
  const Vec12 none = Vec12::Zero();
  const Vec12& h = b.bar < held.local.size() ? held.local[b.bar] : none;
  const double n = b.bar < delta.axial.size() ? delta.axial[b.bar] : 0.0;
  const vlx_assembly::ScatteredBarLoad s = held_share(b, n, h);
  // The caller's local vector gets the bar's own share alone; the arm term added below enters the
  // nodal values only.
  if (local) *local = s.local;
  Vec12 g = s.global;
  // The arm matrix multiplies node displacements and not bar-end ones, which is why HeldShape
  // keeps both.
  if (b.ecc_transform && b.bar < delta.arms.size() && b.bar < held.nodes.size() && carries(delta.arms[b.bar]) &&
      !held.nodes[b.bar].isZero(0.0))
    g += vlx_elements::matvec12(vlx_assembly::arm_geometric_matrix(b, delta.arms[b.bar], plain), held.nodes[b.bar]);
  return g;
}

}  // namespace

void take_held_share_off_arms(const std::vector<vlx_assembly::BarKinematics>& bars,
                              const vlx_assembly::GeometricField& acc, const HeldShape& held,
                              vlx_assembly::GeometricField& field) {
  // The change is computed in full as a separate field before the arms of field are modified, so
  // reading and writing the same field does not mix old and new values.
  take_share_off_arms(bars, field_change(field, acc), held, field);
}

void take_share_off_arms(const std::vector<vlx_assembly::BarKinematics>& bars,
                         const vlx_assembly::GeometricField& delta, const HeldShape& held,
                         vlx_assembly::GeometricField& field) {
  for (const auto& b : bars) {
    if (!b.ecc_transform || b.bar >= field.axial.size() || b.bar >= field.arms.size() ||
        b.bar >= held.local.size())
      continue;
    const double n = b.bar < delta.axial.size() ? delta.axial[b.bar] : 0.0;
    if (n == 0.0 || held.local[b.bar].isZero(0.0)) continue;
    // Complements arms_of, which takes off the share of the total force on the increment's
    // displacements; this is the share of the force change on the held ones.
    const vlx_assembly::ArmForces a = vlx_assembly::arm_forces(b, geometric_end_share(b, n, held.local[b.bar]));
    field.arms[b.bar].origin -= a.origin;
    field.arms[b.bar].extremity -= a.extremity;
  }
}

void fold_geometric_on_held(const std::vector<vlx_assembly::BarKinematics>& bars, const vlx_assembly::DofMap& map,
                            const vlx_assembly::NodeRotations& rotations, const vlx_assembly::GeometricField& delta,
                            const HeldShape& held, std::span<double> out) {
  // No node is rotated in this set, so the shares come back in global axes and the real rotations
  // are applied once, below, to their sum.
  const vlx_assembly::NodeRotations plain(map.n_nodes);
  for (const auto& b : bars) {
    const Vec12 g = held_nodal_share(b, delta, held, plain, nullptr);
    if (g.isZero(0.0)) continue;
    for (int end = 0; end < 2; ++end) {
      const size_t node = end == 0 ? b.n1 : b.n2;
      double f[6];
      for (int i = 0; i < 6; ++i) f[i] = g(6 * end + i);
      if (node < rotations.size() && rotations[node]) {
        // f_node = Q^T f_global
        const auto& q = *rotations[node];
        double t[6];
        for (int i = 0; i < 6; ++i) {
          double v = 0.0;
          // Running k over the rows of q gives the transpose: entry i = 1 sums q[1] * f[0], q[7] *
          // f[1] and so on to q[31] * f[5]. The result goes to t because f is still needed for the
          // later entries.
          for (int k = 0; k < 6; ++k) v += q[k * 6 + i] * f[k];
          t[i] = v;
        }
        for (int i = 0; i < 6; ++i) f[i] = t[i];
      }
      for (int i = 0; i < 6; ++i)
        if (auto e = map.equation(node * 6 + static_cast<size_t>(i))) out[*e] += f[i];
    }
  }
}

void subtract_geometric_on_held(const std::vector<vlx_assembly::BarKinematics>& bars,
                                const vlx_assembly::GeometricField& delta, const HeldShape& held,
                                statics::CaseResult& cr) {
  // Reactions hold six values per node, so 24 of them mean 4 nodes.
  const vlx_assembly::NodeRotations plain(cr.reactions.size() / 6);
  const size_t n = std::min(bars.size(), cr.bar_forces.size());
  for (size_t i = 0; i < n; ++i) {
    const auto& b = bars[i];
    Vec12 local;
    // local is written on every path, with zeros when nothing changed, so the loop can subtract it
    // without a test.
    const Vec12 g = held_nodal_share(b, delta, held, plain, &local);
    auto& f = cr.bar_forces.f_local(i);
    for (int r = 0; r < 12; ++r) f[static_cast<size_t>(r)] -= local[r];
    for (int c = 0; c < 6; ++c) {
      cr.reactions[b.n1 * 6 + c] -= g(c);
      cr.reactions[b.n2 * 6 + c] -= g(6 + c);
    }
  }
}

void correct_reactions(const std::vector<vlx_assembly::BarKinematics>& bars, const vlx_assembly::GeometricField& field,
                       size_t n_nodes, statics::CaseResult& cr) {
  const vlx_assembly::NodeRotations plain(n_nodes);
  for (const auto& b : bars) {
    const double nb = b.bar < field.axial.size() ? field.axial[b.bar] : 0.0;
    // A bar with offsets goes on even at zero axial force, since its arms may still carry some.
    if (nb == 0.0 && !b.ecc_transform) continue;
    const vlx_elements::Mat12 kg =
        vlx_assembly::bar_geometric_matrix(b, nb, plain, b.ecc_transform ? &field.arms[b.bar] : nullptr);
    // Takes the displacements stored in cr, where subtract_geometric_on_held takes the held shape.
    // No DOF map is consulted, so all six components at both nodes change, free ones included.
    const Vec12 gd = vlx_elements::matvec12(kg, bar_end_values(b, cr.u_full));
    for (int c = 0; c < 6; ++c) {
      cr.reactions[b.n1 * 6 + c] -= gd(c);
      cr.reactions[b.n2 * 6 + c] -= gd(6 + c);
    }
  }
}

}  // namespace vlx_analysis::second_order
