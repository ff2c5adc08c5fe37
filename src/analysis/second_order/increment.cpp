#include "analysis/second_order/increment.hpp"

#include <algorithm>

#include "analysis/recovery.hpp"
#include "analysis/second_order/tangent_pattern.hpp"
#include "assembly/geometric_stiffness.hpp"
#include "elements/frame_transform.hpp"

namespace vlx_analysis::gnl_increment {

using vlx_elements::Vec12;

std::vector<vlx_solver::Triplet> csc_triplets(const vlx_solver::CscMatrix& m) {
  return nonlinear::csc_triplets(m, 1.0);
}

namespace {
Vec12 bar_end_values(const vlx_assembly::BarKinematics& b, std::span<const double> v) {
  Vec12 d;
  for (int c = 0; c < 6; ++c) {
    d(c) = v[b.n1 * 6 + c];
    d(6 + c) = v[b.n2 * 6 + c];
  }
  return d;
}
}  // namespace

std::vector<double> axial_field(const std::vector<vlx_assembly::BarKinematics>& bars, std::span<const double> q,
                                std::span<const double> u_full) {
  std::vector<double> n(bars.size(), 0.0);
  for (size_t i = 0; i < bars.size(); ++i) {
    const auto& b = bars[i];
    const BarRecovery rec = recover_bar_forces(b, bar_end_values(b, u_full));
    const double qb = b.bar < q.size() ? q[b.bar] : 0.0;
    n[b.bar] = -(rec.f_e(0) - qb);
  }
  return n;
}

std::vector<double> increment_axial_field(const std::vector<vlx_assembly::BarKinematics>& bars,
                                          std::span<const double> q, std::span<const double> n_acc,
                                          std::span<const double> du_full) {
  const std::vector<double> dn = axial_field(bars, q, du_full);
  const size_t n = std::min(n_acc.size(), dn.size());
  std::vector<double> out(n);
  for (size_t i = 0; i < n; ++i) out[i] = n_acc[i] + dn[i];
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

}  // namespace vlx_analysis::gnl_increment
