// The arc-length stepping loop: predictor along the tangent direction of the
// load, corrector on the cylinder of radius Delta l, halving cuts on failure.
#include "analysis/arc_length/arc_length_trace.hpp"

#include <algorithm>
#include <cmath>

#include "analysis/arc_length/kt_factor.hpp"
#include "analysis/corot/corot_system.hpp"
#include "analysis/corot/newton_step.hpp"
#include "text/format.hpp"

namespace vlx_analysis::arc_length {
namespace {

using corot::CorotEval;
using corot::CorotSystem;
using corot::NonlinearError;
using vlx_base::Err;
using vlx_solver::SolveErrorKind;

// Follows the path of states where the internal forces balance lambda times the reference load F.
// A start that is not stable is refused; each step is then a retry loop of predictor and corrector
// that either stores a converged point or halves the arc length. u_n, lambda_n and records_n
// describe the last converged point, and the shared factor must hold the tangent of records_n
// whenever an attempt begins, since the predictor solves through it. Failures leave as ArcError,
// with the points found so far when a step fails or the trace stalls.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Runs over the length of a, so b must be at least as long.
double dot(const std::vector<double>& a, const std::vector<double>& b) {
  double s = 0.0;
  for (size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
  return s;
}

vlx_base::Status<ArcError> check(const ArcOptions& o) {
  auto bad = [](const char* t) { return Err{ArcError::bad_options(t)}; };
  // The conditions are negated as a whole so that NaN is refused: every comparison with NaN is
  // false, and the negation turns that into a refusal.
  if (!(o.arc_length > 0.0 && o.arc_length < kInf)) return bad("arc_length must be finite and > 0");
  if (o.max_steps == 0) return bad("max_steps must be >= 1");
  if (o.max_iterations == 0) return bad("max_iterations must be >= 1");
  if (!(o.tol_rel > 0.0 && o.tol_rel < kInf)) return bad("tol_rel must be finite and > 0");
  if (!(std::isfinite(o.tol_abs) && o.tol_abs >= 0.0)) return bad("tol_abs must be finite and >= 0");
  // Infinity passes here and for stop_disp_inf, and switches that limit off.
  if (!(o.stop_lambda > 0.0)) return bad("stop_lambda must be > 0 (or +inf)");
  if (!(o.stop_disp_inf > 0.0)) return bad("stop_disp_inf must be > 0 (or +inf)");
  return vlx_base::Unit{};
}

// Solver failures are wrapped twice before they reach ArcError, so a caller sees kind Corot.
ArcError solve_failure(vlx_solver::SolveError e) {
  return ArcError::corot(NonlinearError::analysis(AnalysisError(std::move(e))));
}

// How one attempt of a step ended.
struct Attempt {
  bool ok = false;
  uint64_t iterations = 0;
  double residual = kInf;
  double tol = 0.0;
  // An attempt whose predictor fails never enters the corrector, so these starting values are what
  // it reports.
  ArcAttemptEnd end = ArcAttemptEnd::NoDirection;
  std::string detail;
};

// The check that ended the last attempt of a failed step, in words.
std::string attempt_end_text(const ArcStepFailure& f) {
  using vlx_text::format;
  switch (f.end) {
    case ArcAttemptEnd::Residual:
      return format("residual {:.3e} > tol {:.3e}", f.residual, f.tol);
    case ArcAttemptEnd::NoDirection:
      return "the tangent gave no finite load direction for the predictor";
    case ArcAttemptEnd::ElementRefused: return format("an element refused the trial state, {}", f.detail);
    case ArcAttemptEnd::SingularTangent:
      return format("the tangent went singular (a zero or non-finite pivot) with the residual at {:.3e} > tol {:.3e}",
                    f.residual, f.tol);
    case ArcAttemptEnd::NoRoot:
      return format("the arc-length constraint has no real root for the load factor, residual {:.3e} > tol {:.3e}",
                    f.residual, f.tol);
    case ArcAttemptEnd::SingularAtPoint: return "the tangent at the converged point is singular";
  }
  return {};
}

}  // namespace

ArcError ArcError::bad_options(std::string text) {
  ArcError e(Kind::BadOptions);
  e.text_ = std::move(text);
  return e;
}
ArcError ArcError::corot(corot::NonlinearError err) {
  ArcError e(Kind::Corot);
  e.corot_.emplace(std::move(err));
  return e;
}
ArcError ArcError::zero_load() { return ArcError(Kind::ZeroLoad); }
ArcError ArcError::non_finite_load(const NonFiniteLoad& load) {
  ArcError e(Kind::NonFiniteLoad);
  e.text_ = non_finite_load_text(load);
  return e;
}
// The loose text follows the count directly inside the brackets, so it brings its own separator: 0
// with "; x" reads "0 negative pivots; x".
ArcError ArcError::not_positive_definite(uint64_t negative, std::string loose) {
  ArcError e(Kind::NotPositiveDefinite);
  e.count_ = negative;
  e.text_ = std::move(loose);
  return e;
}
ArcError ArcError::step_failed(ArcStepFailure f) {
  ArcError e(Kind::StepFailed);
  // Held by shared pointer, so copies of the error share one trace instead of copying every point.
  e.failure_ = std::make_shared<const ArcStepFailure>(std::move(f));
  return e;
}

ArcError ArcError::stalled(ArcStepFailure f) {
  ArcError e(Kind::Stalled);
  e.failure_ = std::make_shared<const ArcStepFailure>(std::move(f));
  return e;
}

std::string ArcError::message() const {
  using vlx_text::format;
  switch (kind_) {
    case Kind::BadOptions: return format("bad arc-length options: {}", text_);
    case Kind::Corot: return format("arc-length trace (co-rotational frame): {}", corot_->message());
    case Kind::NonFiniteLoad:
      return format("arc-length trace: {} \xe2\x80\x94 a NaN or infinite load has no direction to scale", text_);
    case Kind::ZeroLoad:
      return "arc-length trace: the load case assembles to a zero free-DOF vector \xe2\x80\x94 there is no load "
             "direction to scale";
    case Kind::NotPositiveDefinite:
      return format("arc-length trace: the tangent at zero load is not positive-definite ({} negative pivots{}) "
                    "\xe2\x80\x94 path-following needs a stable start",
                    count_, text_);
    case Kind::StepFailed: {
      const ArcStepFailure& f = *failure_;
      return format("arc-length trace: step {} failed after {} cuts (last attempt: Delta l = {:.3e}, {} iterations, "
                    "{}); {} converged points retained (the exception's trace)",
                    f.step, f.cuts, f.delta_l, f.iterations, attempt_end_text(f), f.trace.points.size());
    }
    case Kind::Stalled: {
      const ArcStepFailure& f = *failure_;
      return format("arc-length trace: stopped short after {} steps: {} cuts left Delta l = {:.3e}, below a sixteenth "
                    "of arc_length, when max_steps ran out; {} converged points retained (the exception's trace; "
                    "desired_iterations > 0 lets the arc length grow back)",
                    f.step, f.cuts, f.delta_l, f.trace.points.size());
    }
  }
  return {};
}

vlx_base::Result<ArcTrace, ArcError> arc_length_trace(const vlx_model::Model& model, const ArcOptions& o,
                                                      vlx_base::StopCheck& stop) {
  if (auto c = check(o); !c) return Err{std::move(c).error()};
  // Must come before the zero-load test, which a NaN would pass because it does not compare equal
  // to zero.
  if (auto bad = first_non_finite_load(model)) return Err{ArcError::non_finite_load(*bad)};
  auto built = CorotSystem::build(model);
  if (!built) return Err{ArcError::corot(std::move(built).error())};
  const CorotSystem& sys = *built;
  const size_t n = sys.n_free();
  const std::vector<double>& F = sys.loads().rhs;
  // An empty F is refused here as well, since all_of is true on an empty range.
  if (std::all_of(F.begin(), F.end(), [](double v) { return v == 0.0; })) return Err{ArcError::zero_load()};
  const std::array<double, 2> f_ref = sys.max_per_kind(F);

  NewtonScratch scratch = NewtonScratch::make(n, sys.n_full());
  vlx_solver::ReusableLdlt factor;
  std::vector<double> u_n(n, 0.0), u_full(sys.n_full(), 0.0);
  auto first = sys.eval_all(u_n, u_full);
  if (!first) return Err{ArcError::corot(NonlinearError::element(first.error().bar, first.error().failure))};
  std::vector<CorotEval> records_n = std::move(first).value();
  // Forms and factors the tangent of `records`; the solver's error is returned.
  auto factor_at = [&](const std::vector<CorotEval>& records) -> vlx_base::Result<bool, ArcError> {
    auto k = sys.tangent(records);
    if (!k) return Err{ArcError::corot(std::move(k).error())};
    auto st = factor.update(*k);
    if (st) return true;
    // A singular tangent is an answer, not an error: false lets the caller refuse the start, cut
    // the step or report the point. Other solver failures end the trace.
    if (st.error().kind == SolveErrorKind::SingularMatrix) return false;
    return Err{solve_failure(std::move(st).error())};
  };
  {
    auto ok = factor_at(records_n);
    if (!ok) return Err{std::move(ok).error()};
    // Forms the tangent again because factor_at does not hand its matrix out. If that fails, the
    // refusal goes out without the loose text.
    const auto named = [&](uint64_t negative) {
      auto k0 = sys.tangent(records_n);
      return ArcError::not_positive_definite(negative, k0 ? loose_at_zero_load(model, sys, *k0) : std::string());
    };
    if (!*ok) return Err{named(0)};
    // The number of negative pivots equals the number of negative eigenvalues of the symmetric
    // tangent, so one is enough to make the start unstable.
    if (const uint64_t neg = factor.negative_pivots(); neg > 0) return Err{ArcError::not_positive_definite(neg)};
    // A mechanism: one verdict whatever the units and the model's place.
    auto k0 = sys.tangent(records_n);
    if (!k0) return Err{ArcError::corot(std::move(k0).error())};
    // Works on a factorisation of its own, so the shared factor still holds the zero-load tangent
    // that the first predictor needs.
    if (keeps_a_mechanism(*k0)) return Err{ArcError::not_positive_definite(0, loose_at_zero_load(model, sys, *k0))};
  }

  ArcTrace trace;
  for (const auto& nd : model.nodes) trace.node_ids.push_back(nd.id);
  // The negative-pivot count of 0 is known, since any other start was refused above; the first
  // crossing is judged against it.
  trace.points.push_back({std::vector<double>(sys.n_full(), 0.0), 0.0, 0});
  double lambda_n = 0.0;
  double dl = o.arc_length;
  // These bound only the adaptation after a converged step; cuts may go below dl_min. An
  // arc_length of 0.8 gives 0.05 and 3.2.
  const double dl_min = 0.0625 * o.arc_length, dl_max = 4.0 * o.arc_length;
  // Empty until a step converges, so the first step raises the load factor from zero.
  std::optional<std::vector<double>> du_prev;
  std::vector<double> u(n), du(n), w(n), f(n);
  std::vector<CorotEval> records;

  for (uint64_t step = 1; step <= o.max_steps; ++step) {
    uint64_t cuts = 0;
    // Each pass is one attempt at the same step: a converged point breaks out, a cut continues
    // with half the length.
    for (;;) {
      Attempt at;
      double lambda = lambda_n;
      // Predictor.
      std::vector<double> dut = solve_kt(factor, scratch, F);
      const double s = dot(dut, dut);
      // A NaN fails both comparisons, so it counts as no direction too.
      bool predicted = s > 0.0 && s < kInf;
      if (predicted) {
        // Scales the load direction so that du has length dl: with dl = 0.5 and s = 4, dlam is
        // 0.25 and the increment is 0.25 * 2 = 0.5 long.
        double dlam = dl / std::sqrt(s);
        // Keeps the step on the side of the previous increment. Beyond a limit load the tangent
        // solution points backwards, so the load factor has to fall; without the flip the trace
        // would run back over the path it came from.
        if (du_prev && dot(dut, *du_prev) < 0.0) dlam = -dlam;
        for (size_t i = 0; i < n; ++i) {
          du[i] = dlam * dut[i];
          u[i] = u_n[i] + du[i];
        }
        lambda = lambda_n + dlam;
      }
      // Corrector.
      for (uint64_t k = 0; predicted;) {
        if (stop.requested()) return Err{ArcError::corot(NonlinearError::interrupted())};
        at.iterations = k;
        auto ev = sys.eval_all(u, u_full);
        if (!ev) {
          // A refused state has no residual, so the values of the iteration before must not stay
          // in the report.
          at.residual = kInf;
          at.tol = 0.0;
          at.end = ArcAttemptEnd::ElementRefused;
          at.detail = vlx_text::format("bar {}: {}", ev.error().bar, ev.error().failure.message());
          break;
        }
        records = std::move(ev).value();
        for (size_t i = 0; i < n; ++i) f[i] = lambda * F[i];
        // scratch.r carries the sign for which its solution is added to the displacements.
        const ResidualNorms nr = sys.residual(records, f, scratch.f_int, scratch.r);
        const double r_inf = nr.r_inf;
        // The load factor is an unknown of the step: the reference load F is
        // the force unit of the trace, so the bound does not vanish where the
        // path crosses zero load with slack members (a von Mises truss
        // passing its flat position carries no load and no vertical force).
        const ResidualCheck ck = check_residual(nr, o.tol_rel, o.tol_abs, true, f_ref);
        at.residual = ck.residual;
        at.tol = ck.tol;
        // Set before the exits below, so that a residual that is not finite and an exhausted
        // iteration count are both reported as Residual.
        at.end = ArcAttemptEnd::Residual;
        if (ck.ok) {
          at.ok = true;
          break;
        }
        // Tested after the convergence check, so the last correction is still judged:
        // max_iterations = 20 allows 20 corrections and 21 evaluations.
        if (!std::isfinite(r_inf) || k == o.max_iterations) break;
        auto fk = factor_at(records);
        if (!fk) return Err{std::move(fk).error()};
        if (!*fk) {
          at.end = ArcAttemptEnd::SingularTangent;
          break;
        }
        at.iterations = ++k;
        // Both solves use the tangent of the current trial state: dur removes the residual at
        // fixed load, dut is the response to a unit change of the load factor.
        const std::vector<double> dur = solve_kt(factor, scratch, scratch.r);
        dut = solve_kt(factor, scratch, F);
        for (size_t i = 0; i < n; ++i) w[i] = du[i] + dur[i];
        // Requiring |w + dlam * dut| = dl gives a * dlam^2 + b * dlam + c = 0. With dl = 1, dut =
        // (1, 0) and w = (0, 0.6), a = 1, b = 0 and c = -0.64, so the roots are 0.8 and -0.8, and
        // either increment has length 1.
        const double a = dot(dut, dut), b = 2.0 * dot(dut, w), c = dot(w, w) - dl * dl;
        const double disc = b * b - 4.0 * a * c;
        // A negative discriminant means that the line misses the cylinder: w = (0, 1.2) in the
        // same example gives c = 0.44 and disc = -1.76. The negated tests catch NaN as well.
        if (!(a > 0.0) || !(disc >= 0.0) || !std::isfinite(disc)) {
          at.end = ArcAttemptEnd::NoRoot;
          break;
        }
        const double sq = std::sqrt(disc);
        const double l1 = (-b + sq) / (2.0 * a), l2 = (-b - sq) / (2.0 * a);
        const double wd = dot(w, du), td = dot(dut, du);
        // These are the products of each candidate increment with the current one. The larger goes
        // on forwards: for du = (1, 0) in the example they are 0.8 and -0.8, so the root 0.8 is
        // taken. The other root would double back.
        const double s1 = wd + l1 * td, s2 = wd + l2 * td;
        double dlam;
        if (s1 > s2)
          dlam = l1;
        else if (s2 > s1)
          dlam = l2;
        else {
          // On a tie, takes the root nearer to the solution of the equation without its quadratic
          // term. With b = 0 both are equally far and l1 is kept.
          const double lin = b == 0.0 ? 0.0 : -c / b;
          dlam = std::fabs(l2 - lin) < std::fabs(l1 - lin) ? l2 : l1;
        }
        for (size_t i = 0; i < n; ++i) {
          du[i] = w[i] + dlam * dut[i];
          u[i] = u_n[i] + du[i];
        }
        lambda += dlam;
      }

      if (!at.ok) {
        // Iterations of failed attempts count towards the total too.
        trace.total_iterations += at.iterations;
        // With max_cuts = 8 a step gets nine attempts, the last at 1/256 of the length it began
        // with.
        if (cuts == o.max_cuts) {
          ArcStepFailure fail{std::move(trace), step,   dl,     cuts, at.iterations, at.residual,
                              at.tol,           at.end, std::move(at.detail)};
          return Err{ArcError::step_failed(std::move(fail))};
        }
        // The shorter length stays in force for later steps, unless desired_iterations lets it
        // grow back.
        dl *= 0.5;
        // The corrector may have left the tangent of a rejected state in the factor, and the next
        // predictor needs the one at u_n. u and du need no reset, because the predictor rebuilds
        // them from u_n.
        auto back = factor_at(records_n);
        if (!back) return Err{std::move(back).error()};
        if (!*back)
          return Err{solve_failure(vlx_solver::SolveError::singular_matrix("tangent at the last converged point"))};
        ++cuts;
        ++trace.total_cuts;
        continue;
      }

      // A node turned past pi goes on from its complement vector (the same
      // rotation), so the path can roll a member through full turns.
      if (corot::switch_charts(sys, u)) {
        // The switch changed u, so the records and u_full, which are stored with the point, have
        // to be evaluated again.
        auto again = sys.eval_all(u, u_full);
        if (!again) return Err{ArcError::corot(NonlinearError::element(again.error().bar, again.error().failure))};
        records = std::move(again).value();
      }
      // This factor serves twice: for the pivot count of the new point and for the predictor of
      // the next step.
      auto fk = factor_at(records);
      if (!fk) return Err{std::move(fk).error()};
      trace.total_iterations += at.iterations;
      if (!*fk) {
        ArcStepFailure fail{std::move(trace), step, dl, cuts, at.iterations, 0.0, 0.0, ArcAttemptEnd::SingularAtPoint, {}};
        return Err{ArcError::step_failed(std::move(fail))};
      }
      const uint64_t neg = factor.negative_pivots();
      // Read before the push, so the size is the index of the new point: with three points stored,
      // a changed count records 3.
      if (neg != trace.points.back().n_neg) trace.crossings.push_back(trace.points.size());
      trace.points.push_back({u_full, lambda, neg});
      du_prev = du;
      u_n = u;
      lambda_n = lambda;
      records_n = std::move(records);
      if (o.desired_iterations > 0) {
        // Fewer iterations than desired lengthen the step, more shorten it: desired 4 and taken 9
        // give 2/3. A predictor that converged at once took 0, which counts as 1 to avoid a
        // division by zero.
        const double ratio = std::sqrt(static_cast<double>(o.desired_iterations) /
                                       static_cast<double>(std::max<uint64_t>(at.iterations, 1)));
        // One step changes the length by at most a factor of two, except that a length cut below
        // dl_min is lifted to dl_min.
        dl = std::clamp(dl * std::min(std::max(ratio, 0.5), 2.0), dl_min, dl_max);
      }
      break;
    }
    double u_inf = 0.0;
    // The largest magnitude over all free DOFs, rotations and translations compared alike.
    for (double v : u_n) u_inf = std::max(u_inf, std::fabs(v));
    // Tested on the converged point, so the last point may lie beyond the limit. The magnitude of
    // the load factor counts, so a path into negative load stops too.
    if (std::fabs(lambda_n) >= o.stop_lambda || u_inf >= o.stop_disp_inf) return trace;
  }
  // Every step was taken, but not at the length asked for: the last ones
  // crawled at under a sixteenth of it.
  if (dl < dl_min) {
    // Four cuts leave exactly a sixteenth and pass; a fifth leaves 1/32 and ends here. With
    // adaptation on, the clamp after the last converged step rules this out.
    const uint64_t cuts = trace.total_cuts;
    return Err{ArcError::stalled(ArcStepFailure{std::move(trace), o.max_steps, dl, cuts, 0, 0.0, 0.0,
                                                ArcAttemptEnd::Residual, {}})};
  }
  return trace;
}

}  // namespace vlx_analysis::arc_length
