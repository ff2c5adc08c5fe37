// The 3-D two-node elastic catenary cable between anchor points in global
// axes, with its tangent stiffness blocks.  The weight acts along global -Z.
#pragma once
#include <array>

#include "base/result.hpp"
#include "cable/cable_error.hpp"
#include "cable/catenary.hpp"
#include "cable/catenary_options.hpp"

namespace vlx_cable::element3 {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<std::array<double, 3>, 3>;
using Mat6 = std::array<std::array<double, 6>, 6>;

struct CableElementForces {
  Vec3 f1{};   // force of the cable on anchor 1
  Vec3 f2{};   // force of the cable on anchor 2
  Vec3 e_h{};  // unit horizontal direction from anchor 1 to anchor 2
  Vec3 e_n{};  // horizontal normal of the cable plane, (-e_h.y, e_h.x, 0)
  double dxh = 0.0;  // horizontal projection of the chord
  kernel::CableEndForces planar;

  // Tangent stiffness K: d f1 / d p2 = K, and each anchor resists its own
  // displacement with K (-d f1 / d p1 = -d f2 / d p2 = K).
  Mat3 k_node() const;
  // [[K, -K], [-K, K]] over (anchor 1 x, y, z, anchor 2 x, y, z).
  Mat6 k_pair() const;

  bool operator==(const CableElementForces&) const = default;
};

// Solves the cable of unstressed length l0 hung from p1 to p2; reads the
// Newton cap and tolerance of the options.
vlx_base::Result<CableElementForces, CableError> solve_cable_element(
    const Vec3& p1, const Vec3& p2, const kernel::CableSolveOptions& options, double l0, double ea,
    double w);

}  // namespace vlx_cable::element3
