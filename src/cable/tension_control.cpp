// Tension control by upward bracketing on L0 and Brent's method.
#include "cable/tension_control.hpp"

#include <cmath>
#include <optional>

#include "base/brent.hpp"

namespace vlx_cable::control {

using kernel::CableEndForces;
using vlx_base::Err;
using vlx_base::Result;

namespace {

// The return after the switch covers a kind value outside the three enumerators.
double tension_of(const TensionTarget& target, const CableEndForces& f) {
  switch (target.kind) {
    case TensionTarget::Kind::H:
      return f.h;
    case TensionTarget::Kind::T1:
      return f.t1();
    case TensionTarget::Kind::T2:
      return f.t2();
  }
  return f.h;
}

}  // namespace

// Treats the catenary solve as a function of L0 alone, steps L0 upward until the residual changes
// sign, then refines inside that step. An error from any catenary solve ends the search and is
// passed on.
Result<TensionControlResult, CableError> solve_tension_control(
    const TensionTarget& target, const kernel::CableSolveOptions& options, double dx, double dz,
    double ea, double w) {
  if (!std::isfinite(target.value)) return Err{CableError::non_finite("target tension")};
  if (target.value <= 0.0) return Err{CableError::non_positive_target(target.value)};

  // Residual: tension reached minus target; it falls as L0 grows until the
  // cable's own weight starts to dominate.
  const auto residual = [&](double l0) -> Result<double, CableError> {
    auto f = kernel::solve_catenary(options, dx, dz, l0, ea, w);
    if (!f.ok()) return Err{std::move(f).error()};
    return tension_of(target, f.value()) - target.value;
  };

  const double chord = std::hypot(dx, dz);
  // The shortest trial makes the chord 1.045 times L0, just under the 1.05 ratio at which
  // solve_catenary_l0 refuses a chord.
  const double l0_first = chord / 1.045;
  auto g_first = residual(l0_first);
  if (!g_first.ok()) return Err{std::move(g_first).error()};
  // A negative residual here means the target exceeds the tension at the shortest trial length,
  // and lengthening the cable on the taut branch only slackens it.
  if (g_first.value() < 0.0) return Err{CableError::bracket_failed(l0_first, l0_first)};

  double lo = l0_first;
  double g_lo = g_first.value();
  double hi = 0.0;
  double g_hi = 0.0;
  bool bracketed = false;
  // The trials run from about 1.005 chords at k = 1 to about 17.9 chords at k = 60.
  for (int k = 1; k <= 60; ++k) {
    const double l0_k = std::pow(1.05, k) * chord / 1.045;
    auto g_k = residual(l0_k);
    if (!g_k.ok()) return Err{std::move(g_k).error()};
    if (g_k.value() <= 0.0) {
      hi = l0_k;
      g_hi = g_k.value();
      bracketed = true;
      break;
    }
    // A rise in tension means the weight has begun to dominate before the target was met. Going on
    // could bracket nothing on the taut branch, so the search stops.
    if (g_k.value() > g_lo) return Err{CableError::bracket_failed(lo, l0_k)};
    lo = l0_k;
    g_lo = g_k.value();
  }
  if (!bracketed) {
    return Err{CableError::bracket_failed(l0_first, std::pow(1.05, 60) * chord / 1.045)};
  }

  // Brent's method (inverse quadratic interpolation, secant, bisection).
  std::optional<CableError> failed;
  // The callback can only signal failure by an empty optional, so the cable error itself is kept
  // in `failed`. It is tested before the root's status, so that the caller gets the cause rather
  // than a plain non-convergence.
  auto g = [&](double l0) -> std::optional<double> {
    auto r = residual(l0);
    if (!r.ok()) {
      failed = std::move(r).error();
      return std::nullopt;
    }
    return r.value();
  };
  const auto root = vlx_base::brent_root(g, lo, hi, g_lo, g_hi, options.brent_tol * chord, options.brent_max_iter);
  if (failed) return Err{std::move(*failed)};
  if (root.status != vlx_base::BrentRoot::Status::Converged)
    return Err{CableError::not_converged("brent-tension-control", options.brent_max_iter)};
  // The root search yields only a length; this solve supplies the end forces that belong to it.
  auto f = kernel::solve_catenary(options, dx, dz, root.x, ea, w);
  if (!f.ok()) return Err{std::move(f).error()};
  return TensionControlResult{root.x, std::move(f).value()};
}

}  // namespace vlx_cable::control
