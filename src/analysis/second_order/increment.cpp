#include "analysis/second_order/increment.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "analysis/statics/recovery.hpp"
#include "assembly/geometric_stiffness.hpp"
#include "elements/frame_transform.hpp"
#include "elements/geometric_block.hpp"

namespace vlx_analysis::second_order {

using vlx_elements::Vec12;

double max_abs(std::span<const double> v) {
  double m = 0.0;
  for (double x : v)
    if (!std::isnan(x)) m = std::max(m, std::abs(x));
  return m;
}

Vec12 bar_end_values(const vlx_assembly::BarKinematics& b, std::span<const double> v) {
  Vec12 d;
  for (int c = 0; c < 6; ++c) {
    d(c) = v[b.n1 * 6 + c];
    d(6 + c) = v[b.n2 * 6 + c];
  }
  return d;
}

std::vector<double> axial_field(const std::vector<vlx_assembly::BarKinematics>& bars, std::span<const double> q,
                                std::span<const double> u_full) {
  std::vector<double> n(bars.size(), 0.0);
  for (size_t i = 0; i < bars.size(); ++i) {
    const auto& b = bars[i];
    const statics::BarRecovery rec = statics::recover_bar_forces(b, bar_end_values(b, u_full));
    const double qb = b.bar < q.size() ? q[b.bar] : 0.0;
    n[b.bar] = vlx_assembly::mean_axial(rec.f_e(0), rec.f_e(6)) + qb;
  }
  return n;
}

std::vector<double> increment_axial_field(const std::vector<vlx_assembly::BarKinematics>& bars,
                                          std::span<const double> q, std::span<const double> n_acc,
                                          std::span<const double> du_full) {
  // Only the axial end forces are needed: rows 0 and 6 of the local
  // stiffness against the bar's local end displacements.
  const size_t n = std::min(n_acc.size(), bars.size());
  std::vector<double> out(n_acc.begin(), n_acc.begin() + static_cast<std::ptrdiff_t>(n));
  for (const auto& b : bars) {
    if (b.bar >= out.size()) continue;
    Vec12 d = bar_end_values(b, du_full);
    if (b.ecc_transform) d = *b.ecc_transform * d;
    double f0 = 0.0, f6 = 0.0;
    for (int k = 0; k < 4; ++k) {
      const vlx_elements::Vec3d local = b.frame * d.segment<3>(3 * k);
      for (int c = 0; c < 3; ++c) {
        f0 += b.k_local()(0, 3 * k + c) * local(c);
        f6 += b.k_local()(6, 3 * k + c) * local(c);
      }
    }
    const double qb = b.bar < q.size() ? q[b.bar] : 0.0;
    out[b.bar] = n_acc[b.bar] + (vlx_assembly::mean_axial(f0, f6) + qb);
  }
  return out;
}

void fold_geometric_kfp(const std::vector<vlx_assembly::BarKinematics>& bars, const vlx_assembly::DofMap& map,
                        const vlx_assembly::NodeRotations& rotations, std::span<const double> axial,
                        std::span<const double> v_full, std::span<double> out) {
  for (const auto& b : bars) {
    const double nb = axial[b.bar];
    if (nb == 0.0) continue;
    const vlx_elements::Mat12 g = vlx_assembly::bar_geometric_matrix(b, nb, rotations);
    const Vec12 gv = vlx_elements::matvec12(g, bar_end_values(b, v_full));
    for (int i = 0; i < 12; ++i) {
      const size_t full = (i < 6 ? b.n1 : b.n2) * 6 + static_cast<size_t>(i % 6);
      if (auto e = map.equation(full)) out[*e] += gv(i);
    }
  }
}

void subtract_geometric_end_forces(const std::vector<vlx_assembly::BarKinematics>& bars,
                                   std::span<const double> axial, statics::CaseResult& cr) {
  using namespace vlx_elements;
  const size_t n = std::min(bars.size(), cr.bar_forces.size());
  for (size_t i = 0; i < n; ++i) {
    const auto& b = bars[i];
    const double nb = b.bar < axial.size() ? axial[b.bar] : 0.0;
    if (nb == 0.0) continue;
    // The matrix the tangent holds for the bar, in its local axes: the unit
    // blocks through the release condensation, scaled by P = -N.
    Mat12 kg = Mat12::Zero();
    add_geometric_block(kg, kPlaneXY, 1.0, b.length, kSignXY);
    add_geometric_block(kg, kPlaneXZ, 1.0, b.length, kSignXZ);
    kg = b.release.congruence12(kg);
    const double p = -nb;
    const auto d = std::as_const(cr.bar_forces).d_local(i);
    auto& f = cr.bar_forces.f_local(i);
    for (int r = 0; r < 12; ++r) {
      double s = 0.0;
      for (int c = 0; c < 12; ++c)
        if (kg(r, c) != 0.0) s += kg(r, c) * p * d[static_cast<size_t>(c)];
      f[static_cast<size_t>(r)] -= s;
    }
  }
}

}  // namespace vlx_analysis::second_order
