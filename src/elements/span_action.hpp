// SpanAction: one thing acting between the ends of a bar, in local axes.
#pragma once
#include <array>
#include <cstdint>

namespace vlx_elements {

struct SpanAction {
  enum class Kind : uint8_t { Load, Strain, Jump, Area, RigidityStrain };
  Kind kind = Kind::Load;
  // Relative abscissae, lo <= hi; a point action has lo == hi.
  double lo = 0.0, hi = 0.0;
  // Load: force per unit length in local axes on [lo, hi], component k
  //   (x, y, z) = c[3k] + c[3k+1] xi + c[3k+2] xi^2, xi over the whole bar;
  //   a point force (lo == hi) holds its components in c[0], c[3], c[6].
  // Strain: imposed (eps_x, kappa_x, kappa_y, kappa_z) = (u', twist rate,
  //   w'', v'') on [lo, hi], strain k = c[3k] + c[3k+1] xi + c[3k+2] xi^2.
  // Jump: at lo the extremity side moves against the origin side by
  //   (axial gap, twist, jump of w', jump of v', slip along y, slip along z)
  //   = c[0..5].
  // Area: force per unit length in local axes on [lo, hi], component k
  //   (x, y, z) = c[k] A(xi), A the area of the bar's own section along it
  //   (c a weight per unit volume): the self weight of a varying section.
  // RigidityStrain: imposed strain k = (c[3k] + c[3k+1] xi + c[3k+2] xi^2)
  //   / R_k(xi) on [lo, hi], R = (EA, GJ, EIy, EIz) of the bar's own section
  //   at xi (0 where R_k is 0): the strains a set of actions gives, divided
  //   by the rigidities along a varying bar, as creep imposes them.
  std::array<double, 12> c{};
  bool operator==(const SpanAction&) const = default;
};

}  // namespace vlx_elements
