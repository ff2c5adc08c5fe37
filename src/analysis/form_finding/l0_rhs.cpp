// The span scale of the form-finding tolerances and the deviation measure.
#include <algorithm>
#include <cmath>
#include <limits>

#include "analysis/form_finding/initial_state.hpp"
#include "analysis/residual_check.hpp"
#include "base/panic.hpp"

namespace vlx_analysis::form_finding {

double span_scale(const vlx_model::Model& model) {
  if (model.nodes.empty()) return 1.0;
  double lo[3], hi[3];
  const auto& p0 = model.nodes.front().pos;
  // Starting from the first node and not from 0 keeps the origin out of the box, so a model placed
  // far away is not given a larger scale.
  lo[0] = hi[0] = p0.x;
  lo[1] = hi[1] = p0.y;
  lo[2] = hi[2] = p0.z;
  for (const auto& n : model.nodes) {
    const double c[3] = {n.pos.x, n.pos.y, n.pos.z};
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], c[k]);
      hi[k] = std::max(hi[k], c[k]);
    }
  }
  const double dx = hi[0] - lo[0], dy = hi[1] - lo[1], dz = hi[2] - lo[2];
  const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
  // Written so that a NaN diagonal fails the comparison and yields 1. Extents of 3, 4 and 0 give
  // 5.
  return d >= 1.0 ? d : 1.0;
}

double max_abs_deviation(const std::vector<double>& x, const std::vector<double>& terms) {
  constexpr double eps = std::numeric_limits<double>::epsilon();
  double m = 0.0;
  for (size_t i = 0; i < x.size(); ++i) {
    const double a = std::fabs(x[i]);
    // An entry without a matching term is counted in full. A NaN entry fails this test and the
    // next, so it never reaches m.
    if (i < terms.size() && a <= kRoundingUlps * eps * terms[i]) continue;
    if (a > m) m = a;
  }
  return m;
}

}  // namespace vlx_analysis::form_finding
