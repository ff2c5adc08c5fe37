// The strain plane of a reinforced-concrete section in equilibrium with an
// action: a 3x3 Newton on (eps0, ky, kz) with a scanning line search and the
// sup-tangent step as fallback.
#pragma once
#include "base/small_lu.hpp"
#include "base/stop.hpp"
#include "rc/section.hpp"

namespace vlx_rc {

using Mat3 = vlx_base::small_lu::Mat<3>;  // row-major
using Vec3 = vlx_base::small_lu::Vec<3>;

struct Resultants {
  Vec3 s{};  // N, My, Mz
  Mat3 k{};  // tangent, rows (N, My, Mz), columns (eps0, ky, kz)
};
Resultants assemble(const std::vector<Point>& pts, const Vec3& plane);

struct RcState {
  double eps0 = 0, ky = 0, kz = 0;
  bool converged = false;
};

// `stop` is asked between line-search trials (a stopped call fails with the
// Interrupted kind).
vlx_base::Result<RcState, RcError> solve_state(const ConcreteSection& s, const RebarLayout& l, const Action& target,
                                               vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

}  // namespace vlx_rc
