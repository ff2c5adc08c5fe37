// Critical flutter speed of a deck modelled as bars, in the modal basis of a
// modal analysis.  Every bar with an aerodynamic section is a station whose
// mid-bar heave (along the lift direction) and twist (about the bar axis)
// follow the modes; at a trial speed the modal stiffness and damping take
// the self-excited forces.  Each mode's root of the first-order system is
// followed to the frequency at which those forces are evaluated (a p-k
// iteration per mode), so every branch is judged with the derivatives at its
// own reduced frequency; the structure is stable while every branch is
// damped.  The speed is swept upward, each probe starting from the roots of
// the last stable speed, and the first stable-to-unstable bracket bisected.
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

// One aeroelastic branch: the root a mode's eigenvalue settles on when the
// self-excited forces are taken at that root's own frequency.
struct FlutterBranch {
  double re = 0.0, im = 0.0;  // normalized units
  double zeta = 1.0;          // -re / |root|, 1 for a zero root
  std::vector<std::complex<double>> shape;  // modal part of its eigenvector
};

struct FlutterProbeResult {
  size_t mode = 0;  // among the active modes: the least-damped branch
  double re = 0.0, im = 0.0, omega_hat = 0.0;
  bool stable = true;                  // every branch strictly damped
  std::vector<FlutterBranch> branches;  // per active mode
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

// The branch followed from `from`: the self-excited forces are formed at the
// current frequency, the oscillating root whose modal shape best matches the
// branch's shape is taken, and its imaginary part becomes the next frequency
// until it stops moving (at most 60 passes).  Stations are taken as given
// (their own u).
FlutterBranch flutter_branch(const std::vector<FlutterStation>& stations, const AeroDerivatives& derivs,
                             const std::vector<double>& omega_hat_modes, double zeta, double omega_max,
                             const FlutterBranch& from, size_t n);

// The still-air branches: root i omega_hat_m, shape the unit vector of mode m.
std::vector<FlutterBranch> still_air_branches(const std::vector<double>& omega_hat_modes);

// Where a probe starts its branches: the branches found at speed u (the
// still-air branches when null).
struct FlutterStart {
  const std::vector<FlutterBranch>* branches = nullptr;
  double u = 0.0;
  int depth = 0;
};

// The aeroelastic state at one uniform trial speed u (every station's u is
// replaced by it): one branch per active mode followed from `from`, each
// judged at its own frequency.  When two branches land on the same root the
// step from from.u is taken again in halves, unless they already shared one
// at the start or still share one halfway.  Never fails.
FlutterProbeResult flutter_probe(const std::vector<FlutterStation>& stations, const AeroDerivatives& derivs,
                                 const std::vector<double>& omega_hat_modes, double zeta, double omega_max, double u,
                                 size_t n, const FlutterStart& from = {});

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
