// Critical flutter speed of a deck modelled as bars, in the modal basis of a
// modal analysis.  Every bar with an aerodynamic section is a station whose
// mid-bar heave (along the lift direction) and twist (about the bar axis)
// follow the modes; at a trial speed the modal stiffness and damping take
// the self-excited forces, the roots of the first-order system's
// characteristic polynomial track each mode, and a Bezoutian inertia test
// decides stability.  The speed is swept upward and the first
// stable-to-unstable bracket bisected.
//
// Frequencies are carried normalized by the largest active circular
// frequency omega_max (time as omega_max t); modes are mass-normalized.
#pragma once
#include <complex>
#include <vector>

#include "analysis/dynamics/modal.hpp"
#include "analysis/wind/aero_derivatives.hpp"
#include "analysis/wind/wind_field.hpp"
#include "base/stop.hpp"
#include "model/model.hpp"

namespace vlx_analysis::wind {

struct FlutterSweep {
  double u_min = 0.0, u_max = 0.0;
  uint64_t n_intervals = 0;
};

struct FlutterStation {
  std::vector<double> heave;  // per active mode, along the lift direction
  std::vector<double> twist;  // per active mode, about the bar axis
  double u = 0.0, b = 0.0, rho = 0.0, length = 0.0;
};

struct FlutterProbeResult {
  size_t mode = 0;  // among the active modes
  double re = 0.0, im = 0.0, omega_hat = 0.0;
  bool stable = true;
};

struct FlutterResult {
  double u_cr = 0.0;   // m/s
  double omega = 0.0;  // rad/s
  double freq = 0.0;   // Hz
  size_t mode = 0;     // index in the modal basis given
  double damping_ratio = 0.0;
};

// Row-major n x n matrices.
struct FlutterMatrices {
  std::vector<double> k, c;
};

// The aeroelastic modal stiffness and damping at trial normalized frequency
// omega_hat; a station whose reduced frequency is not finite and > 0 adds
// nothing.
FlutterMatrices flutter_totals(const std::vector<FlutterStation>& stations, const AeroDerivatives& derivs,
                               const std::vector<double>& omega_hat_modes, double zeta, double omega_max,
                               double omega_hat, size_t n);

// det(lambda I - A), A = [[0, I], [-K, -C]]: 2n + 1 coefficients, leading 1,
// descending powers (Faddeev-LeVerrier).
std::vector<double> flutter_char_poly(const std::vector<double>& k_tot, const std::vector<double>& c_tot, size_t n);

// All roots of a monic polynomial (descending coefficients), Durand-Kerner.
std::vector<std::complex<double>> polynomial_roots(const std::vector<double>& coeffs);

// True when every root of the polynomial (descending coefficients) lies in
// the open left half-plane, by the inertia of its Bezoutian.
bool hurwitz_stable(const std::vector<double>& coeffs);

// The aeroelastic state at one uniform trial speed u (every station's u is
// replaced by it).  Never fails.
FlutterProbeResult flutter_probe(const std::vector<FlutterStation>& stations, const AeroDerivatives& derivs,
                                 const std::vector<double>& omega_hat_modes, double zeta, double omega_max, double u,
                                 size_t n);

// The lowest speed in the sweep at which the structure turns unstable,
// bisected to the unstable end of its bracket.  Inputs are only read.  A
// stop request between probes ends the search with a SweepInvalid error
// whose text is "interrupted".
vlx_base::Result<FlutterResult, WindError> flutter_speed(const vlx_model::Model& model,
                                                         const std::vector<dynamics::VibrationMode>& modes,
                                                         const WindField& field, const AeroDerivatives& derivs,
                                                         const FlutterSweep& sweep, double zeta,
                                                         vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

}  // namespace vlx_analysis::wind
