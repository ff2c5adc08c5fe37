// Bracket growth and bisection of the ruin-load search, and its probe.
#include "analysis/arc_length/ruin_load.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "analysis/arc_length/kt_factor.hpp"
#include "analysis/corot/newton_step.hpp"
#include "text/format.hpp"

namespace vlx_analysis::arc_length {
namespace {

using corot::NonlinearError;
using vlx_base::Err;
using vlx_solver::SolveErrorKind;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

vlx_base::Status<RuinError> check(const RuinOptions& o) {
  if (auto c = corot::check_options(o.newton); !c) return Err{RuinError::bad_options(
      std::string(c.error().message().substr(std::string_view("bad nonlinear options: ").size())))};
  auto bad = [](const char* t) { return Err{RuinError::bad_options(t)}; };
  if (!(o.lambda_init > 0.0 && o.lambda_init < kInfinity)) return bad("lambda_init must be finite and > 0");
  if (!(o.growth > 1.0 && o.growth < kInfinity)) return bad("growth must be finite and > 1");
  if (!(std::isfinite(o.lambda_max) && o.lambda_max >= o.lambda_init))
    return bad("lambda_max must be finite and >= lambda_init");
  if (!(o.lambda_tol_rel > 0.0 && o.lambda_tol_rel < 1.0)) return bad("lambda_tol_rel must be finite, > 0 and < 1");
  return vlx_base::Unit{};
}

NonlinearError ruin_solve_failure(vlx_solver::SolveError e) { return NonlinearError::analysis(AnalysisError(std::move(e))); }

// How far the secant compliance of a converged increment may exceed the
// tangent compliances at its ends before the increment is taken to have
// left the path it started on.
constexpr double kComplianceJump = 1.5;

// How far the tangent compliances at the two ends of a converged increment
// may differ before the increment is taken for too long to tell its path.
// On the path itself the compliance changes smoothly, so this only shortens
// the increments (down to the smallest step, where it no longer applies);
// an increment that jumped to another branch shows a compliance at its end
// unrelated to the one at its start (a truss pushed through its flat
// position, stiffening again, may show a secant compliance just between
// the two, which the jump test above cannot see).
constexpr double kComplianceDrift = 2.0;

// The relative step below which a failure from a converged state is taken
// as evidence, however loose the bracket asked for: on a flat but rising
// path (a frame just past its buckling load) Newton may fail in steps of a
// few percent of the load factor, and a loose bracket tolerance must not let
// such a failure bound the bracket, nor leave the last stable state too far
// below a limit point to tell it from a regular one.
constexpr double kFinestEvidence = 1e-6;

// The largest ratio of the tangent compliance of the last stable state to
// the path's secant compliance at which a Newton failure above it is not
// taken for a limit point.
constexpr double kRegularTangent = 10.0;

// The smallest generalized eigenvalue of the tangent against the unloaded
// one below which the tangent counts as singular in that mode.  Along the
// path up to a bifurcation it falls in proportion to the distance left, so a
// bifurcation within the finest evidence step (1e-6 of the load factor)
// leaves some 1e-6 there; a buckled structure far up a path it still climbs
// keeps 1e-3 and more.
constexpr double kNearSingularMode = 1e-4;

double dot_product(const std::vector<double>& a, const std::vector<double>& b) {
  double s = 0.0;
  for (size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
  return s;
}

// y = K x for a matrix stored whole (both triangles) in compressed columns.
std::vector<double> times(const vlx_solver::CscMatrix& k, const std::vector<double>& x) {
  std::vector<double> y(k.rows(), 0.0);
  const auto& cp = k.col_ptr();
  const auto& ri = k.row_idx();
  const auto& v = k.values();
  for (size_t j = 0; j < k.cols() && j < x.size(); ++j)
    for (uint64_t p = cp[j]; p < cp[j + 1]; ++p) y[ri[p]] += v[p] * x[j];
  return y;
}

// An upper estimate of the smallest mu with K x = mu K0 x, K the matrix the
// factor holds (positive definite) and `k` itself, K0 the unloaded tangent:
// inverse iteration from a fixed spread start, stopped once the estimate is
// below `enough` (the answer is then known) or after a few dozen steps.
double smallest_mode(const vlx_solver::ReusableLdlt& factor, const vlx_solver::CscMatrix& k,
                     const vlx_solver::CscMatrix& k0, NewtonScratch& scratch, double enough) {
  std::vector<double> x(k.rows());
  uint64_t seed = 0x9E3779B97F4A7C15ULL;
  for (double& v : x) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    v = static_cast<double>(seed >> 11) * 0x1p-53 - 0.5;
  }
  double mu = kInfinity;
  for (int it = 0; it < 40; ++it) {
    x = solve_kt(factor, scratch, times(k0, x));
    const double num = dot_product(x, times(k, x)), den = dot_product(x, times(k0, x));
    if (!(num > 0.0 && den > 0.0)) break;
    mu = std::min(mu, num / den);
    if (mu <= enough) break;
    const double norm = std::sqrt(den);
    for (double& v : x) v /= norm;
  }
  return mu;
}

// The secant compliance of an increment from u_start to u_end over dlambda:
// the work of the reference load on the displacement increment per unit of
// load factor (an energy, so the measure does not depend on the units).
// Along a path it is the tangent compliance F . K^-1 F somewhere between
// the increment's ends; an increment that reaches an equilibrium on another
// branch (an arch snapped through to its inverted shape, stable again, far
// above the limit load the path passed) shows a secant compliance far above
// the tangent compliances at both of its ends.
double secant_compliance(const std::vector<double>& F, const std::vector<double>& u_start,
                         const std::vector<double>& u_end, double dlambda) {
  double w = 0.0;
  for (size_t i = 0; i < F.size(); ++i) w += F[i] * (u_end[i] - u_start[i]);
  return std::fabs(w) / dlambda;
}

// The share, in the energy of the unloaded tangent, by which the
// displacement of a converged increment may depart from the start
// tangent's prediction dlambda K^-1 F (rounding aside) into directions
// where that tangent is nearly singular (its stiffness there below
// kNearSingularMode of the unloaded one).  Near a bifurcation the load does
// not excite, rounding (how the model is turned, where it sits) seeds the
// mode and the path may swing into it, onto a stable buckled branch, where
// the tangent is positive-definite again; on the fundamental branch past
// the bifurcation it is indefinite.  Either way the multiplier where the
// path turns into the nearly singular mode is the failure, so the result
// does not depend on which way rounding sends Newton (it stops where the
// tangent comes within kNearSingularMode of singular, within about 1e-4 of
// the multiplier below the bifurcation).  An increment may also cross the
// bifurcation at once, from a state whose tangent is soft in the mode by
// about the step's share of the load factor: a departure of kSwing of the
// prediction into a direction that soft (kStepSoftness at most) sends it
// back in smaller steps, which resolve the crossing.  Along a regular
// path the departure lies in stiff directions; near a limit point along the
// load, the only other place the tangent is that soft, the stop is the
// limit point.
constexpr double kPathDeparture = 1e-6;
constexpr double kSwing = 1e-2;
constexpr double kStepSoftness = 1e-2;

}  // namespace

std::string oracle_text(const RuinOracle& oracle) {
  using vlx_text::format;
  if (const auto* t = std::get_if<TangentIndefinite>(&oracle))
    return format("tangent_indefinite(lambda={:.12e}, n_neg={})", t->lambda, t->n_neg);
  if (const auto* s = std::get_if<SingularTangent>(&oracle)) return format("singular_tangent(lambda={:.12e})", s->lambda);
  const auto& d = std::get<Diverged>(oracle);
  return format("diverged(lambda={:.12e}, iters={}, residual={:.3e})", d.lambda, d.iterations, d.residual);
}

RuinError RuinError::bad_options(std::string text) {
  RuinError e(Kind::BadOptions);
  e.text_ = std::move(text);
  return e;
}
RuinError RuinError::corot(corot::NonlinearError err) {
  RuinError e(Kind::Corot);
  e.corot_.emplace(std::move(err));
  return e;
}
RuinError RuinError::zero_load() { return RuinError(Kind::ZeroLoad); }
RuinError RuinError::non_finite_load(const NonFiniteLoad& load) {
  RuinError e(Kind::NonFiniteLoad);
  e.text_ = non_finite_load_text(load);
  return e;
}
RuinError RuinError::not_positive_definite(uint64_t negative, std::string loose) {
  RuinError e(Kind::NotPositiveDefinite);
  e.count_ = negative;
  e.text_ = std::move(loose);
  return e;
}
RuinError RuinError::path_rising(double lambda, double step) {
  RuinError e(Kind::PathRising);
  e.value_ = lambda;
  e.step_ = step;
  return e;
}
RuinError RuinError::mode_near_singular(double lambda, double step, double mode) {
  RuinError e(Kind::ModeNearSingular);
  e.value_ = lambda;
  e.step_ = step;
  e.mode_ = mode;
  return e;
}
RuinError RuinError::stable_up_to_max(double lambda_max) {
  RuinError e(Kind::StableUpToMax);
  e.value_ = lambda_max;
  return e;
}

std::string RuinError::message() const {
  using vlx_text::format;
  switch (kind_) {
    case Kind::BadOptions: return format("bad ruin-load options: {}", text_);
    case Kind::Corot: return format("ruin-load (co-rotational frame): {}", corot_->message());
    case Kind::NonFiniteLoad:
      return format("ruin-load: {} \xe2\x80\x94 a NaN or infinite load has no direction to scale", text_);
    case Kind::ZeroLoad:
      return "ruin-load: the load case assembles to a zero free-DOF vector \xe2\x80\x94 there is no load direction to "
             "scale";
    case Kind::NotPositiveDefinite:
      return format("ruin-load: the tangent at zero load is not positive-definite ({} negative pivots{}) "
                    "\xe2\x80\x94 the unloaded structure is already unstable",
                    count_, text_);
    case Kind::StableUpToMax:
      return format("ruin-load: stable at every certified multiplier up to lambda_max = {:.3e} \xe2\x80\x94 this load "
                    "direction does not fail below the cap",
                    value_);
    case Kind::PathRising:
      return format("ruin-load: the path still rises at lambda = {:.6e} (its tangent there is positive-definite and "
                    "far from singular, along the load and in every other mode), yet Newton found no equilibrium "
                    "{:.3e} beyond it \xe2\x80\x94 no collapse is certified: the elements may be turning further "
                    "than they can represent, or the path may have passed a bifurcation below that the load does "
                    "not excite; refine the mesh, raise max_iterations or follow the path with arc_length_trace, "
                    "whose crossings mark where its tangent turns indefinite",
                    value_, step_);
    case Kind::ModeNearSingular:
      return format("ruin-load: Newton found no equilibrium {:.3e} beyond lambda = {:.6e}, where the tangent is "
                    "positive-definite and regular along the load but nearly singular in a mode the load does not "
                    "excite (its stiffness there {:.3e} of the unloaded one): a bifurcation, which a load-controlled "
                    "path may take or pass depending on how rounding breaks the model's symmetry (turned or far from "
                    "the origin) \xe2\x80\x94 no ruin load is certified: follow the path with arc_length_trace, whose "
                    "crossings mark where its tangent turns indefinite",
                    step_, value_, mode_);
  }
  return {};
}

ProbeOutcome ruin_probe(const corot::CorotSystem& sys, vlx_solver::ReusableLdlt& factor, CorotState s,
                        double lambda_from, double lambda_to, NewtonScratch& scratch, const RuinOptions& options,
                        double smallest_step, const vlx_solver::CscMatrix* unloaded) {
  const corot::NonlinearOptions& o = options.newton;
  const size_t n = sys.n_free();
  const std::vector<double>& F = sys.loads().rhs;
  const uint64_t N = o.substeps;
  std::optional<std::pair<double, CorotState>> last_stable;
  std::vector<double> u_t(n), r_t(n);
  std::vector<double> u_full_t(sys.n_full());
  auto unstable = [&](RuinOracle oracle) { return ProbeOutcome{ProbeUnstable{oracle, std::move(last_stable)}}; };

  for (uint64_t p = 1; p <= N; ++p) {
    const double lp = p < N ? (static_cast<double>(p) / static_cast<double>(N)) * (lambda_to - lambda_from) + lambda_from
                            : lambda_to;
    for (size_t i = 0; i < n; ++i) scratch.f[i] = lp * F[i];
    ResidualNorms norms = sys.residual(s.records, scratch.f, scratch.f_int, scratch.r);
    // An increment is converged only on a residual checked after a step of
    // its own (the floor counts from then on), unless nothing is out of
    // balance at all.
    ResidualCheck check = check_residual(norms, o.tol_rel, o.tol_abs, false);
    corot::NewtonWatch watch;
    const std::vector<double> u_start = s.u_free;
    const double lambda_start = p == 1 ? lambda_from : (static_cast<double>(p - 1) / static_cast<double>(N)) *
                                                              (lambda_to - lambda_from) + lambda_from;
    bool switched = false;
    double c_start = 0.0;  // the tangent compliance at the increment's start
    std::vector<double> v_start;  // K^-1 F at the increment's start
    vlx_solver::CscMatrix k_start;  // the tangent at the increment's start
    uint64_t k = 0;
    while (k == 0 ? !(norms.r_inf == 0.0) : !check.ok) {
      if (k == o.max_iterations) return unstable(Diverged{lp, k, check.residual});
      auto kt = sys.tangent(s.records);
      if (!kt) return ProbeOutcome{ProbeFailed{std::move(kt).error()}};
      auto st = factor.update(*kt);
      ++k;
      if (!st) {
        if (st.error().kind == SolveErrorKind::SingularMatrix) return unstable(Diverged{lp, k, check.residual});
        return ProbeOutcome{ProbeFailed{ruin_solve_failure(std::move(st).error())}};
      }
      const std::vector<double> du = solve_kt(factor, scratch, scratch.r);
      if (k == 1) {
        if (unloaded) k_start = *kt;
        v_start = solve_kt(factor, scratch, F);
        c_start = dot_product(F, v_start);
      }
      double e_du = 0.0;
      for (size_t i = 0; i < n; ++i) e_du += du[i] * scratch.r[i];
      watch.correction(std::fabs(e_du));
      if (watch.diverged()) return unstable(Diverged{lp, k, check.residual});
      auto trial = corot::newton_update(sys, s.u_free, du, scratch.f, o.max_backtracks, u_t, r_t, u_full_t,
                                        scratch.f_int);
      if (!trial) return unstable(Diverged{lp, k, check.residual});
      s.u_free.swap(u_t);
      s.u_full.swap(u_full_t);
      s.records = std::move(trial->records);
      scratch.r.swap(r_t);
      norms = trial->norms;
      if (corot::switch_charts(sys, s.u_free)) {
        switched = true;
        auto again = sys.eval_all(s.u_free, s.u_full);
        if (!again)
          return ProbeOutcome{ProbeFailed{NonlinearError::element(again.error().bar, again.error().failure)}};
        s.records = std::move(again).value();
        norms = sys.residual(s.records, scratch.f, scratch.f_int, scratch.r);
      }
      check = check_residual(norms, o.tol_rel, o.tol_abs, true);
      // A probe does not cut its increments: a Newton that wanders off is
      // the conservative evidence of a failing multiplier.
      watch.accepted(norms.r_inf);
      if (watch.diverged() && !check.ok) return unstable(Diverged{lp, k, check.residual});
    }
    auto kt = sys.tangent(s.records);
    if (!kt) return ProbeOutcome{ProbeFailed{std::move(kt).error()}};
    if (auto st = factor.update(*kt); !st) {
      if (st.error().kind == SolveErrorKind::SingularMatrix) return unstable(SingularTangent{lp});
      return ProbeOutcome{ProbeFailed{ruin_solve_failure(std::move(st).error())}};
    }
    if (const uint64_t neg = factor.negative_pivots(); neg > 0) return unstable(TangentIndefinite{lp, neg});
    if (k > 0 && !switched) {
      const double c_end = dot_product(F, solve_kt(factor, scratch, F));
      const double c_hi = std::max(c_start, c_end), c_lo = std::min(c_start, c_end);
      if (secant_compliance(F, u_start, s.u_free, lp - lambda_start) > kComplianceJump * c_hi)
        return unstable(Diverged{lp, k, check.residual});
      if (lp - lambda_start > smallest_step && !(c_hi <= kComplianceDrift * c_lo))
        return unstable(Diverged{lp, k, check.residual});
      if (unloaded) {
        const double dl = lp - lambda_start;
        std::vector<double> off(n);
        for (size_t i = 0; i < n; ++i) off[i] = s.u_free[i] - u_start[i] - dl * v_start[i];
        const double e_off = dot_product(off, times(*unloaded, off));
        const double e_path = dl * dl * dot_product(v_start, times(*unloaded, v_start));
        // The start tangent is nearly singular in the departure, or nearer
        // singular than the step resolves (it then crossed the bifurcation
        // in one increment) with a departure of its size.
        const double soft = dot_product(off, times(k_start, off));
        const double resolved = std::min(kStepSoftness, 4.0 * dl / lp);
        if ((!(e_off <= kPathDeparture * e_path) && soft <= kNearSingularMode * e_off) ||
            (!(e_off <= kSwing * e_path) && soft <= resolved * e_off))
          return unstable(Diverged{lp, k, check.residual});
      }
    }
    if (p < N)
      last_stable.emplace(lp, s);
    else
      return ProbeOutcome{ProbeStable{std::move(s)}};
  }
  return ProbeOutcome{ProbeStable{std::move(s)}};
}

namespace {

// A failed probe increment is evidence of failure only once smaller steps
// from the last converged state fail as well.  A long increment may leave
// the path: Newton may wander off it, or converge onto an unstable
// equilibrium of another branch (a member with a small imperfection, pushed
// past its buckling load in one increment, lands near its straight and
// unstable shape while the bowed one it follows stays stable), and a bound
// set by it would depend on where lambda_init and growth put the probes.
// From the probe's last stable state its target is approached again in half
// the failed increment, a step doubled after each converged one and halved
// after each failed one; the failure stands when a step of at most half the
// bracket tolerance (and at most kFinestEvidence / 2 of the load factor)
// fails, with that step's start as the lower bound.
ProbeOutcome confirmed_probe(const corot::CorotSystem& sys, vlx_solver::ReusableLdlt& factor, const CorotState& start,
                             double lambda_from, double lambda_to, NewtonScratch& scratch, const RuinOptions& o,
                             const vlx_solver::CscMatrix& unloaded, uint64_t& probes, vlx_base::StopCheck& stop) {
  ++probes;
  ProbeOutcome out = ruin_probe(sys, factor, start, lambda_from, lambda_to, scratch, o, 0.0, &unloaded);
  auto* unstable = std::get_if<ProbeUnstable>(&out);
  if (!unstable) return out;
  double from = lambda_from;
  CorotState s;
  if (unstable->last_stable) {
    from = unstable->last_stable->first;
    s = std::move(unstable->last_stable->second);
  } else {
    s = start;
  }
  const double failed_at = std::visit([](const auto& v) { return v.lambda; }, unstable->oracle);
  const double min_step = 0.5 * std::min(o.lambda_tol_rel, kFinestEvidence) * failed_at;
  RuinOptions one = o;
  one.newton.substeps = 1;
  double step = 0.5 * (failed_at - from);
  for (;;) {
    if (stop.requested()) return ProbeOutcome{ProbeFailed{NonlinearError::interrupted()}};
    const double target = std::min(from + step, lambda_to);
    if (!(target > from)) return ProbeOutcome{ProbeUnstable{unstable->oracle, std::make_pair(from, std::move(s))}};
    ++probes;
    ProbeOutcome next = ruin_probe(sys, factor, s, from, target, scratch, one, min_step, &unloaded);
    if (std::holds_alternative<ProbeFailed>(next)) return next;
    if (auto* ok = std::get_if<ProbeStable>(&next)) {
      s = std::move(ok->state);
      from = target;
      if (from >= lambda_to) return ProbeOutcome{ProbeStable{std::move(s)}};
      step *= 2.0;
      continue;
    }
    auto& v = std::get<ProbeUnstable>(next);
    if (step <= min_step)
      return ProbeOutcome{ProbeUnstable{v.oracle, std::make_pair(from, std::move(s))}};
    step *= 0.5;
  }
}

}  // namespace

vlx_base::Result<RuinLoad, RuinError> ruin_load(const vlx_model::Model& model, const RuinOptions& o,
                                                vlx_base::StopCheck& stop) {
  if (auto c = check(o); !c) return Err{std::move(c).error()};
  if (auto bad = first_non_finite_load(model)) return Err{RuinError::non_finite_load(*bad)};
  auto built = corot::CorotSystem::build(model);
  if (!built) return Err{RuinError::corot(std::move(built).error())};
  const corot::CorotSystem& sys = *built;
  const std::vector<double>& F = sys.loads().rhs;
  if (std::all_of(F.begin(), F.end(), [](double v) { return v == 0.0; })) return Err{RuinError::zero_load()};

  NewtonScratch scratch = NewtonScratch::make(sys.n_free(), sys.n_full());
  CorotState L{std::vector<double>(sys.n_free(), 0.0), std::vector<double>(sys.n_full(), 0.0), {}};
  auto first = sys.eval_all(L.u_free, L.u_full);
  if (!first) return Err{RuinError::corot(NonlinearError::element(first.error().bar, first.error().failure))};
  L.records = std::move(first).value();
  vlx_solver::ReusableLdlt factor;
  vlx_solver::CscMatrix unloaded;
  {
    auto kt = sys.tangent(L.records);
    if (!kt) return Err{RuinError::corot(std::move(kt).error())};
    if (auto st = factor.update(*kt); !st) {
      if (st.error().kind == SolveErrorKind::SingularMatrix)
        return Err{RuinError::not_positive_definite(0, loose_at_zero_load(model, sys, *kt))};
      return Err{RuinError::corot(ruin_solve_failure(std::move(st).error()))};
    }
    if (const uint64_t neg = factor.negative_pivots(); neg > 0) return Err{RuinError::not_positive_definite(neg)};
    // A mechanism: one verdict whatever the units and the model's place.
    if (keeps_a_mechanism(*kt)) return Err{RuinError::not_positive_definite(0, loose_at_zero_load(model, sys, *kt))};
    unloaded = std::move(kt).value();
  }

  double lo = 0.0, hi = 0.0, lambda = o.lambda_init;
  uint64_t probes = 0;
  RuinOracle oracle = Diverged{};
  auto probe = [&](double to) { return confirmed_probe(sys, factor, L, lo, to, scratch, o, unloaded, probes, stop); };
  auto take_unstable = [&](ProbeUnstable& u) {
    oracle = u.oracle;
    hi = std::visit([](const auto& v) { return v.lambda; }, u.oracle);
    if (u.last_stable) {
      lo = u.last_stable->first;
      L = std::move(u.last_stable->second);
    }
  };
  auto interrupted = [&] { return stop.requested(); };

  for (;;) {
    if (interrupted()) return Err{RuinError::corot(NonlinearError::interrupted())};
    ProbeOutcome out = probe(lambda);
    if (auto* f = std::get_if<ProbeFailed>(&out)) return Err{RuinError::corot(std::move(f->error))};
    if (auto* s = std::get_if<ProbeStable>(&out)) {
      L = std::move(s->state);
      const double next = o.growth * lambda;
      if (next > o.lambda_max) return Err{RuinError::stable_up_to_max(o.lambda_max)};
      lo = lambda;
      lambda = next;
      continue;
    }
    take_unstable(std::get<ProbeUnstable>(out));
    break;
  }
  while (hi - lo > o.lambda_tol_rel * hi) {
    const double mid = (lo + hi) * 0.5;
    if (mid <= lo || mid >= hi) break;
    if (interrupted()) return Err{RuinError::corot(NonlinearError::interrupted())};
    ProbeOutcome out = probe(mid);
    if (auto* f = std::get_if<ProbeFailed>(&out)) return Err{RuinError::corot(std::move(f->error))};
    if (auto* s = std::get_if<ProbeStable>(&out)) {
      L = std::move(s->state);
      lo = mid;
      continue;
    }
    take_unstable(std::get<ProbeUnstable>(out));
  }

  // Newton failing in the smallest steps is evidence of a limit point only
  // where the tangent of the last stable state is close to singular along
  // the load: there its compliance F . K^-1 F is many times the secant
  // compliance of the path up to it (at the resolution of the bracket, about
  // 2 / sqrt(lambda_tol_rel) times).  A tangent regular along the load means
  // the load-controlled path does not end there: it still rises, the failure
  // being the solver's or the mesh's, or, where the tangent is nearly
  // singular in a mode the load does not excite, it meets a bifurcation,
  // which it takes or passes as rounding breaks the model's symmetry.  Both
  // are refused, each saying which it is.
  if (std::holds_alternative<Diverged>(oracle) && lo > 0.0) {
    auto kt = sys.tangent(L.records);
    if (!kt) return Err{RuinError::corot(std::move(kt).error())};
    if (factor.update(*kt) && factor.negative_pivots() == 0) {
      const double c_tangent = dot_product(F, solve_kt(factor, scratch, F));
      const double c_path = std::fabs(dot_product(F, L.u_free)) / lo;
      if (c_tangent <= kRegularTangent * c_path) {
        const double mode = smallest_mode(factor, *kt, unloaded, scratch, kNearSingularMode);
        if (mode > kNearSingularMode) return Err{RuinError::path_rising(lo, hi - lo)};
        return Err{RuinError::mode_near_singular(lo, hi - lo, mode)};
      }
    }
  }
  RuinLoad r{oracle, L.u_full, {}, lo, hi, probes};
  for (const auto& nd : model.nodes) r.node_ids.push_back(nd.id);
  return r;
}

}  // namespace vlx_analysis::arc_length
