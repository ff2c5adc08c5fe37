// Tangent stiffness of the 3-D cable element: the inverted planar flexibility
// in the cable plane plus the string stiffness H / l_h against swinging the
// plane about the vertical.
#include <cmath>

#include "cable/cable_element.hpp"
#include "cable/projection.hpp"

namespace vlx_cable::element3 {

Mat3 CableElementForces::k_node() const {
  const kernel::Projection p =
      kernel::projection(planar.h, planar.v1, planar.l0, planar.ea, planar.w);
  const double det = p.f11 * p.f22 - p.f12 * p.f12;
  const double k_hh = p.f22 / det;
  const double k_hz = -p.f12 / det;
  const double k_zz = p.f11 / det;
  const double k_nn = planar.h / dxh;
  const Vec3 ez{0.0, 0.0, 1.0};
  Mat3 k{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      // Products of direction components first, so K is exactly symmetric.
      k[i][j] = k_hh * (e_h[i] * e_h[j]) + k_hz * (e_h[i] * ez[j] + ez[i] * e_h[j]) +
                k_zz * (ez[i] * ez[j]) + k_nn * (e_n[i] * e_n[j]);
    }
  }
  return k;
}

Mat6 CableElementForces::k_pair() const {
  const Mat3 k = k_node();
  Mat6 m{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      m[i][j] = k[i][j];
      m[i][j + 3] = -k[i][j];
      m[i + 3][j] = -k[i][j];
      m[i + 3][j + 3] = k[i][j];
    }
  }
  return m;
}

}  // namespace vlx_cable::element3
