// Bar placements and the local end displacements they give.
#include "analysis/statics/bar_placement.hpp"

#include "assembly/dof_map.hpp"

namespace vlx_analysis::statics {

using vlx_elements::Mat12;
using vlx_elements::Mat3;
using vlx_elements::Vec12;

// Each placement takes its own copy of the frame and shares ownership of the offset transform, so
// the result stays usable after the bar records are gone.
std::shared_ptr<const BarPlacements> bar_placements(const std::vector<vlx_assembly::BarKinematics>& bars) {
  auto out = std::make_shared<BarPlacements>();
  out->bars.reserve(bars.size());
  for (const auto& b : bars) out->bars.push_back({b.n1, b.n2, b.frame, b.ecc_transform});
  return out;
}

Vec12 local_end_displacements(const Mat3& frame, const Mat12* ecc_transform, const Vec12& node_disp) {
  Vec12 out;
  if (ecc_transform) {
    // The offset transform works on displacements in global axes, so it has to come before the
    // turn; the reverse order would mix components of different axes.
    const Vec12 d = *ecc_transform * node_disp;
    turn_to_local(frame, d.data(), out.data());
  } else {
    turn_to_local(frame, node_disp.data(), out.data());
  }
  return out;
}

Vec12 local_end_displacements(const BarPlacement& bar, const double* u) {
  Vec12 d;
  for (int k = 0; k < 6; ++k) {
    // With n1 = 0 and n2 = 3, entries 0 to 5 come from u[0..5] and entries 6 to 11 from u[18..23].
    d[k] = u[6 * bar.n1 + k];
    d[6 + k] = u[6 * bar.n2 + k];
  }
  return local_end_displacements(bar.frame, bar.ecc_transform.get(), d);
}

Vec12 local_end_displacements(const BarPlacement& bar, const FreeDisplacements& free, size_t column) {
  const double* x = free.columns.col(static_cast<Eigen::Index>(column)).data();
  Vec12 d;
  for (int k = 0; k < 6; ++k) {
    const size_t e1 = free.equations[6 * bar.n1 + k], e2 = free.equations[6 * bar.n2 + k];
    // kFixed marks a DOF without a row in the column, so it is tested before x is indexed.
    d[k] = e1 == vlx_assembly::DofMap::kFixed ? 0.0 : x[e1];
    d[6 + k] = e2 == vlx_assembly::DofMap::kFixed ? 0.0 : x[e2];
  }
  return local_end_displacements(bar.frame, bar.ecc_transform.get(), d);
}

}  // namespace vlx_analysis::statics
