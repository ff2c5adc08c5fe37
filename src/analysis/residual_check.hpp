// The convergence test the iterative solvers share.  A residual is measured
// per kind of equation, forces against forces and moments against moments,
// so that no bound depends on the length unit (a moment in N.mm is a
// thousand times the same moment in N.m, a force is not), and entry by entry
// above its rounding floor (what rounding alone leaves in the terms the
// entry is summed from), so that no bound asks for less than the numbers of
// the model can resolve, whatever the mesh and wherever the model sits.
#pragma once
#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "assembly/dof_map.hpp"

namespace vlx_analysis {

// The size of an out-of-balance force vector, per kind of DOF: index 0
// the forces (translations), index 1 the moments (rotations).
struct ResidualNorms {
  double r_inf = 0.0;                     // max |r| over the free equations, NaN entries skipped
  std::array<double, 2> r_kind{};         // max |r| per kind
  std::array<double, 2> scale{};          // the scale of relative tolerances per kind
  // max |r_i| per kind over the entries above their own rounding floor
  // (what rounding of the element forces and of the load leaves in that
  // entry): an entry at or below its floor counts 0.
  std::array<double, 2> resolved{};
  std::array<double, 2> floor{};          // the largest entry floor per kind
};

// The outcome of a convergence test: whether it passed, and the residual
// and bound of the kind that stands furthest from its bound.
struct ResidualCheck {
  bool ok = false;
  double residual = 0.0;
  double tol = 0.0;
};

// Each kind passes when its residual is within max(tol_rel x its scale
// (at least scale_min of that kind), tol_abs); with `with_floor` an entry
// at or below its own rounding floor does not count.  A NaN fails.
ResidualCheck check_residual(const ResidualNorms& nr, double tol_rel, double tol_abs, bool with_floor,
                             std::array<double, 2> scale_min = {0.0, 0.0});

// A few ulps: the rounding floor of a residual is this multiple of the
// machine epsilon times the magnitudes its entries are formed from.
inline constexpr double kRoundingUlps = 8.0;

// The kind of each free equation in DOF-map order: 0 a force (a
// translation), 1 a moment (a rotation).
std::vector<unsigned char> equation_kinds(const vlx_assembly::DofMap& map);

// ResidualNorms gathered entry by entry.  A NaN residual shows as a NaN
// maximum, so that no test passes on it.
class ResidualTally {
 public:
  // One entry of kind `kind`: its residual, its rounding floor and the
  // magnitude its kind's tolerance is measured against.
  void add(int kind, double r, double floor, double scale);
  // The norms, each kind's scale raised to the smallest normal double.
  ResidualNorms norms() const;

 private:
  ResidualNorms n_;
  bool nan_ = false;
};

// max |u_i - prev_i| / max |u_i| over the equations of each kind (the
// denominator at least the smallest normal double); a NaN shows.
std::array<double, 2> relative_change(std::span<const double> u, std::span<const double> prev,
                                      std::span<const unsigned char> kinds);

}  // namespace vlx_analysis
