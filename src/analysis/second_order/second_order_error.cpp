/*
 * Builds the errors of the second-order analyses, turns them into text and checks the options
 * before a run. Each factory stores its values in a few general slots (t0_, u0_, x0_ and the like)
 * whose meaning depends on the kind, and message() reads them back under the same kind. A factory
 * and its case in message() therefore have to change together, or the text will show the wrong
 * value.
 */
#include "analysis/second_order/second_order_error.hpp"

#include <cmath>
#include <limits>

#include "text/format.hpp"

namespace vlx_analysis::second_order {

SecondOrderError SecondOrderError::bad_options(std::string_view check) {
  SecondOrderError e(Kind::BadOptions);
  e.t0_ = check;
  return e;
}

// Positions count from zero, so the first bad index equals the count: index 3 in a model with 3
// cases.
SecondOrderError SecondOrderError::case_out_of_range(std::string_view role, uint64_t index, uint64_t count) {
  SecondOrderError e(Kind::CaseOutOfRange);
  e.t0_ = role;
  e.u0_ = index;
  e.u1_ = count;
  return e;
}

SecondOrderError SecondOrderError::unsupported(std::string_view what, std::string_view lifted_by) {
  SecondOrderError e(Kind::Unsupported);
  e.t0_ = what;
  e.t1_ = lifted_by;
  return e;
}

SecondOrderError SecondOrderError::zero_variable_axial(uint64_t case_index) {
  SecondOrderError e(Kind::ZeroVariableAxial);
  e.u0_ = case_index;
  return e;
}

SecondOrderError SecondOrderError::not_positive_definite(std::optional<uint64_t> constant_case) {
  SecondOrderError e(Kind::NotPositiveDefinite);
  // Without this flag, constant case 0 and no constant case would look alike, as both store 0 in
  // u0_.
  e.has_u0_ = constant_case.has_value();
  e.u0_ = constant_case.value_or(0);
  return e;
}

SecondOrderError SecondOrderError::no_inertia_flip(double lambda_max) {
  SecondOrderError e(Kind::NoInertiaFlip);
  e.x0_ = lambda_max;
  return e;
}

SecondOrderError SecondOrderError::indefinite(uint64_t iteration, uint64_t negative_pivots) {
  SecondOrderError e(Kind::Indefinite);
  e.u0_ = iteration;
  e.u1_ = negative_pivots;
  return e;
}

// Each trace entry pairs the relative displacement change with the relative residual, in the order
// of the two tolerances. The whole trace is kept, though message() prints only its last entry.
SecondOrderError SecondOrderError::no_convergence(uint64_t iterations, double tol_rel_du, double tol_rel_res,
                                                  std::vector<std::pair<double, double>> trace) {
  SecondOrderError e(Kind::NoConvergence);
  e.u0_ = iterations;
  e.x0_ = tol_rel_du;
  e.x1_ = tol_rel_res;
  e.trace_ = std::move(trace);
  return e;
}

SecondOrderError SecondOrderError::interrupted() { return SecondOrderError(Kind::Interrupted); }

// Sets the kind and the wrapped error together, which lets message() dereference analysis_ under
// Kind::Analysis.
SecondOrderError::SecondOrderError(AnalysisError a) : kind_(Kind::Analysis), analysis_(std::move(a)) {}

std::string SecondOrderError::message() const {
  using vlx_text::format;
  switch (kind_) {
    case Kind::BadOptions:
      return format("bad second-order options: {}", t0_);
    case Kind::CaseOutOfRange:
      return format("second-order: {} load case {} out of range (model has {})", t0_, u0_, u1_);
    case Kind::Unsupported:
      return format(
          "second-order: {} cannot be represented by the geometric assembly; it would need {}",
          t0_, t1_);
    case Kind::ZeroVariableAxial:
      return format(
          "lambda-bisection: variable load case {} produces zero axial force in every bar — there is no geometric "
          "stiffness to scale (NOTE: the legacy solver substitutes a uniform unit compression here; vantelorix "
          "rejects by design — pass an explicit non-zero reference case)",
          u0_);
    case Kind::NotPositiveDefinite:
      if (!has_u0_) return "lambda-bisection: stiffness matrix not positive-definite at lambda = 0";
      return format(
          "lambda-bisection: K − KG(constant case {}) is not positive-definite — the structure is already unstable "
          "under the constant state alone",
          u0_);
    case Kind::NoInertiaFlip:
      return format(
          "lambda-bisection: no inertia flip below lambda_max = {:.3e} — this load direction does not buckle (e.g. "
          "an all-tension variable state)",
          x0_);
    case Kind::Indefinite:
      return format(
          "second-order: tangent K_e − KG(N) went indefinite at iteration {} ({} negative pivots) — the load "
          "exceeds the critical load of the current axial state; reduce the load or run a buckling analysis for "
          "the critical multiplier",
          u0_, u1_);
    case Kind::NoConvergence: {
      // An empty trace has no last entry to read, so both figures are printed as NaN.
      const double nan = std::numeric_limits<double>::quiet_NaN();
      const double du = trace_.empty() ? nan : trace_.back().first;
      const double res = trace_.empty() ? nan : trace_.back().second;
      return format(
          "second-order P-Delta iteration: no convergence after {} iterations (last rel_du {:.3e} vs tol {:.3e}, "
          "last rel_res {:.3e} vs tol {:.3e})",
          u0_, du, x0_, res, x1_);
    }
    case Kind::Analysis:
      return format("analysis layer failed: {}", analysis_->message());
    case Kind::Interrupted:
      return "interrupted";
  }
  // Reached only if kind_ holds a value outside the cases above.
  return {};
}

// Checks run in order and the first failure is the one reported; an empty result means that the
// options passed.
std::optional<SecondOrderError> check_options(const SecondOrderOptions& o) {
  // NaN fails the first comparison and infinity the second, so neither needs a test of its own.
  auto pos = [](double x) { return x > 0.0 && x < std::numeric_limits<double>::infinity(); };
  if (o.max_iterations < 1) return SecondOrderError::bad_options("max_iterations must be >= 1");
  if (!pos(o.tol_rel_du)) return SecondOrderError::bad_options("tol_rel_du must be finite and > 0");
  if (!pos(o.tol_rel_res)) return SecondOrderError::bad_options("tol_rel_res must be finite and > 0");
  // The bisection goes on while hi - lo > lambda_tol_rel * hi. At a tolerance of 1 a bracket from
  // 0 to 1 would already count as narrow enough and give 0.5 without one halving. The negated form
  // also rejects NaN.
  if (!(o.lambda_tol_rel > 0.0 && o.lambda_tol_rel < 1.0))
    return SecondOrderError::bad_options("lambda_tol_rel must be finite, > 0 and < 1");
  // The bracket search gives up once 2 * hi exceeds this bound, which an infinite or NaN bound
  // would never allow. With 10 it probes 1, 2, 4 and 8, then stops because 16 is above 10.
  if (!pos(o.lambda_max)) return SecondOrderError::bad_options("lambda_max must be finite and > 0");
  return std::nullopt;
}

}  // namespace vlx_analysis::second_order
