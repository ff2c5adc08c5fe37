// Critical flutter speed of a deck modelled as bars, in the modal basis of a
// modal analysis.  Every bar with an aerodynamic section carries stations
// along it (four Gauss points) whose heave (along the lift direction) and
// twist (about the bar axis), read with the bar's own shape, follow the
// modes; at a trial speed the modal stiffness and damping take
// the self-excited forces.  Only the modes those forces reach (heave or twist
// at some station) are followed: any other is uncoupled at every speed and
// keeps its still-air root.  Each followed mode's root of the first-order
// system is followed to the frequency at which the forces are evaluated (a
// p-k iteration per mode), so every branch is judged with the derivatives at
// its own reduced frequency.
//
// Each branch is followed up the speed from still air as a continuous curve:
// a step is taken again in halves until the root it lands on is the branch's
// beyond doubt (every other root unlike it in shape or far from the root it
// left; a repeated root, as twin decks have, is one root whose shapes form a
// space, in which the branch keeps the shape nearest its own), so the state
// of a branch at a speed does not depend on the speeds visited before.  At
// each speed every branch first follows its own root alone (Newton's method
// on a system of size n + 1, from where it stood); the landings of all the
// branches together stand for the spectrum, against which each landing is
// judged with margins stricter than a whole spectrum's.  A branch whose
// landing they leave in doubt (a repeated or nearly repeated root, a rival
// near it of a like shape, a root near the real axis) takes the whole 2n
// eigenproblem as before, so the work per speed is some n small
// factorizations where the doubt is rare rather than n eigenproblems.  A
// branch damped so strongly that it stops oscillating (overdamped) is stable
// and followed no further.  The sweep brackets the first speed at which a
// branch loses its damping; the bracket is bisected on the branches that
// lost it, and the speed, frequency, damping and mode reported are those of
// that branch there (a branch from a repeated still-air root reports the
// first mode of that root in mode order).
//
// Frequencies are carried normalized by the largest circular frequency
// omega_max of the modes followed (time as omega_max t); modes are
// mass-normalized.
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
  double u = 0.0, b = 0.0, rho = 0.0, length = 0.0;  // length: the part of the bar it stands for
};

// One aeroelastic branch: the root a mode's eigenvalue settles on when the
// self-excited forces are taken at that root's own frequency.
struct FlutterBranch {
  double re = 0.0, im = 0.0;  // normalized units
  double zeta = 1.0;          // -re / |root|, 1 for a zero root
  std::vector<std::complex<double>> shape;  // modal part of its eigenvector
  bool oscillating = true;    // false once overdamped: stable, no longer followed
  size_t copies = 1;          // copies of its root where it stands (2 on twin decks)
};

// The damping ratio below which a branch counts as unstable: rounding keeps
// an undamped mode that no wind couples (zeta = 0) about zero, not below.
inline constexpr double kUnstableZeta = -1e-9;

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

// The still-air branches (speed 0): root i omega_hat_m, shape the unit
// vector of mode m.
std::vector<FlutterBranch> still_air_branches(const std::vector<double>& omega_hat_modes);

// The branches `from`, at the uniform speed u_from, followed to the uniform
// speed u (every station's own u replaced by it); only those flagged in
// `which` when it is given, the others returned as they were.  Branches run
// on the worker pool, each into its own slot.  Never fails.
std::vector<FlutterBranch> follow_branches(const std::vector<FlutterStation>& stations, const AeroDerivatives& derivs,
                                           const std::vector<double>& omega_hat_modes, double zeta, double omega_max,
                                           const std::vector<FlutterBranch>& from, double u_from, double u,
                                           const std::vector<char>* which = nullptr);

// The lowest speed in the sweep at which a branch loses its damping,
// bisected on that branch to the unstable end of its bracket.  zeta >= 0.
// Inputs are only read.  A stop request between probes ends the search with
// a SweepInvalid error whose text is "interrupted".
vlx_base::Result<FlutterResult, WindError> flutter_speed(const vlx_model::Model& model,
                                                         const std::vector<dynamics::VibrationMode>& modes,
                                                         const WindField& field, const AeroDerivatives& derivs,
                                                         const FlutterSweep& sweep, double zeta,
                                                         vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

}  // namespace vlx_analysis::wind
