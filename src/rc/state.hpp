// The strain plane of a reinforced-concrete section in equilibrium with an
// action: a 3x3 Newton on (eps0, ky, kz) with a scanning line search and the
// sup-tangent step as fallback.
#pragma once
#include <optional>

#include "base/stop.hpp"
#include "rc/section.hpp"

namespace vlx_rc {

using Mat3 = std::array<std::array<double, 3>, 3>;
using Vec3 = std::array<double, 3>;

struct Lu3 {
  Mat3 lu{};
  std::array<size_t, 3> perm{0, 1, 2};
};

// Partial pivoting; singular only when a whole pivot column is exactly zero.
std::optional<Lu3> lu3(const Mat3& a);
Vec3 lu_solve3(const Lu3& f, const Vec3& rhs);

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
