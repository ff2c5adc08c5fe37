// Self-excited aerodynamic derivatives of a deck section: a table of Scanlan
// derivatives against the reduced frequency K = omega B / U, or the thin flat
// plate from Theodorsen's circulation function.  The eight derivatives are
// always in the order H1*, H2*, H3*, H4*, A1*, A2*, A3*, A4*.
//
// Sign frame: heave is taken along the lift direction Lf = ex x D and twist
// about the bar axis ex (the stations' frame), which is Scanlan's frame with
// both heave and twist reversed.  Tabulated data therefore fits unchanged,
// and the flat plate's H2*, H3*, A1*, A4* are written in this frame: its
// quasi-steady lift per unit twist is -2 pi (K^2 H3* -> -2 pi as K -> 0),
// matching the lift slope of the mean-wind coefficients, where a twist about
// ex lowers the incidence.
#pragma once
#include <array>
#include <vector>

#include "analysis/wind/wind_field.hpp"

namespace vlx_analysis::wind {

// k, h1, h2, h3, h4, a1, a2, a3, a4.
using DerivativeRow = std::array<double, 9>;
using Derivatives = std::array<double, 8>;

struct AeroDerivatives {
  enum class Kind : uint8_t { Tabulated, FlatPlate };
  Kind kind = Kind::FlatPlate;
  std::vector<DerivativeRow> rows;  // Tabulated only; strictly ascending in k once validated

  static AeroDerivatives tabulated(std::vector<DerivativeRow> rows) {
    return {Kind::Tabulated, std::move(rows)};
  }
  static AeroDerivatives flat_plate() { return {Kind::FlatPlate, {}}; }

  WindStatus validate() const;
  // The derivatives at reduced frequency K (table rows held at its ends,
  // linear between the first bracketing pair).
  Derivatives eval(double K) const;
};

// Bessel functions of the first and second kinds, orders 0 and 1, from the
// polynomial approximations of Abramowitz and Stegun 9.4.1 to 9.4.6
// (absolute errors below about 1e-7).  Y0 and Y1 need x > 0.
struct Bessel01 {
  double j0, j1, y0, y1;
};
Bessel01 bessel01(double x);

// Theodorsen's circulation function C(k) = F + iG at reduced frequency k
// (on the half-width).
struct Theodorsen {
  double f, g;
};
Theodorsen theodorsen(double k);

}  // namespace vlx_analysis::wind
