// Cubic Hermite shape functions of a two-node beam on xi = x / L in [0, 1],
// with their derivatives with respect to x.  Functions 1 and 3 carry the end
// deflections, 2 and 4 the end slopes.
#pragma once
#include <array>

namespace vlx_elements {

inline std::array<double, 4> hermite(double xi, double L) {
  const double x2 = xi * xi, x3 = x2 * xi;
  return {1.0 - 3.0 * x2 + 2.0 * x3, L * (xi - 2.0 * x2 + x3), 3.0 * x2 - 2.0 * x3, L * (x3 - x2)};
}

// d/dx of the shape functions.
inline std::array<double, 4> hermite_d1(double xi, double L) {
  const double x2 = xi * xi;
  return {(6.0 * x2 - 6.0 * xi) / L, 1.0 - 4.0 * xi + 3.0 * x2, (6.0 * xi - 6.0 * x2) / L,
          3.0 * x2 - 2.0 * xi};
}

// d2/dx2 of the shape functions.
inline std::array<double, 4> hermite_d2(double xi, double L) {
  return {(12.0 * xi - 6.0) / (L * L), (6.0 * xi - 4.0) / L, (6.0 - 12.0 * xi) / (L * L),
          (6.0 * xi - 2.0) / L};
}

}  // namespace vlx_elements
