// BPEL 91 creep and shrinkage (Bpel91, and BpelBl with its lower delayed
// elastic part).  No reinforcement factor in this family.
#include <algorithm>
#include <cmath>

#include "model/creep_detail.hpp"

namespace vlx_model::creep::detail {

double bpel_creep(const TimeDependentConcrete& law, double t, double t0) {
  double rm = mean_radius(law);
  double sd = std::sqrt(t - t0);
  double f = sd / (sd + 5.0 * std::sqrt(rm));
  double k0 = (120.0 - law.rh) / 30.0 + (2.0 / 3.0) * (100.0 - law.rh) / (20.0 + rm);
  double ke = law.code == ConcreteCode::BpelBl ? 0.2 : 0.4;
  return (ke + k0 * 100.0 / (100.0 + t0)) * f;
}

double bpel_shrinkage(const TimeDependentConcrete& law, double t) {
  double rm = mean_radius(law);
  auto r = [rm](double x) { return x / (x + 9.0 * rm); };
  double grown = std::max(r(t) - r(std::max(law.ts, 0.0)), 0.0);
  return grown * (100.0 - law.rh) * (6.0 + 80.0 / (10.0 + 3.0 * rm)) * 1e-6;
}

}  // namespace vlx_model::creep::detail
