// ULS capacity of a reinforced-concrete section along the ray of an action:
// a radial search over the ultimate strain profiles of EN 1992-1-1 6.1
// (steel pivot at 0.045, concrete pivot at eps_cu2, point C at eps_c2), and
// the justification record built on it.
#pragma once
#include <string>

#include "base/stop.hpp"
#include "rc/section.hpp"

namespace vlx_rc {

struct ProfileParams {
  double u_y = 1.0, u_z = 0.0;  // unit moment direction
  double d_top = 0.0, d_bot = 0.0, d_s = 0.0;
  double eps_c2 = 0.0, eps_cu2 = 0.0;
};

// (N, My, Mz) of the ultimate profile t in [0, 3]: 0 uniform tension 0.045,
// 1 steel and concrete at their limits, 2 concrete pivot with zero strain at
// the bottom, 3 uniform compression -eps_c2.
Action action_at(const std::vector<Point>& pts, const ProfileParams& p, double t);

// `stop` is asked between the evaluations of the search (a stopped call
// fails with the Interrupted kind).  A section without bars carries no part
// of a ray its concrete cannot: tension, or a load point (-Mz/N, My/N) off
// its fibres' convex hull; there the capacity is the origin (0, 0, 0).
vlx_base::Result<Action, RcError> ultimate_capacity(const ConcreteSection& s, const RebarLayout& l, const Action& a,
                                                    vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

struct Justification {
  std::string quantity;
  std::string unit;
  std::string citation;
  double value = 0.0;
  double margin = 0.0;
  bool failed = false;
};

// The record of an action against its capacity on the same ray: the
// utilization |a| / |c|, infinite where the ray's capacity is the origin (no
// admissible plane carries any part of the action).
Justification justification(const Action& a, const Action& capacity);

// Whether every component of the action is zero.
bool is_zero(const Action& a);

vlx_base::Result<Justification, RcError> justify_uls(const ConcreteSection& s, const RebarLayout& l,
                                                      const Action& a,
                                                      vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

}  // namespace vlx_rc
