#include "fiber/engine.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

#include "base/small_lu.hpp"
#include "text/format.hpp"

namespace vlx_fiber::engine {

using vlx_base::Err;
namespace small_lu = vlx_base::small_lu;
using K = FiberEngineError::Kind;

std::string FiberEngineError::message() const {
  switch (kind) {
    case K::NoFiber:
      return "fiber engine needs at least one fiber";
    case K::NonFiniteFiber:
      return vlx_text::format("fiber {} has a non-finite coordinate or area", fiber);
    case K::NegativeArea:
      return vlx_text::format("fiber {} has a negative area", fiber);
    case K::LawIndex:
      return vlx_text::format("fiber {} references law {}, but only {} laws were supplied", fiber, law, count);
    case K::NonFinite:
      return vlx_text::format("{} must be finite", text);
    case K::BadOptions:
      return vlx_text::format("bad engine options: {}", text);
    case K::NotConverged:
      return vlx_text::format("strain plane unreachable: {} failed after {} iterations", text, count);
    case K::NoStrainLimitedLaw:
      return "interaction capacity needs at least one fiber with a strain-limited law";
    case K::SingularSupTangent:
      return "sup-tangent section matrix is singular: the fiber layout cannot resist one of (N, Mz, My) — spread "
             "the fibers in both y and z";
    case K::Interrupted:
      return "interrupted";
    case K::NoArea:
      return "fiber section has no area: every fiber area is 0";
    case K::NoAxialRoot:
      return vlx_text::format(
          "strain plane unreachable: no plane carries n_target = {} N at curvature (theta_y, theta_z) = ({}, {}): {}",
          n_target, theta_y, theta_z, text);
  }
  return {};
}

namespace {

FiberEngineError err(K k, std::string text = {}, uint64_t count = 0) {
  FiberEngineError e;
  e.kind = k;
  e.text = std::move(text);
  e.count = count;
  return e;
}

bool finite3(double a, double b, double c) { return std::isfinite(a) && std::isfinite(b) && std::isfinite(c); }

std::optional<FiberEngineError> axial_options(const AxialOptions& o) {
  if (o.max_iterations < 1) return err(K::BadOptions, "max_iterations must be >= 1");
  if (!(std::isfinite(o.bracket_half_width0) && o.bracket_half_width0 > 0.0))
    return err(K::BadOptions, "bracket_half_width0 must be finite and > 0");
  if (!(std::isfinite(o.bracket_half_width_max) && o.bracket_half_width_max >= o.bracket_half_width0))
    return err(K::BadOptions, "bracket_half_width_max must be finite and >= bracket_half_width0");
  return std::nullopt;
}

double axial_force(const Fibers& fibers, const Laws& laws, const StrainPlane& p) {
  double n = 0.0;
  for (const auto& f : fibers) n += laws[f.law].stress(strain(p, f.y, f.z)) * f.area;
  return n;
}

// Residual measure: NaN components do not raise the maximum.
double residual(const SectionResultants& s, const std::array<double, 3>& t, const std::array<double, 3>& sc) {
  double r = 0.0;
  r = std::fmax(r, std::fabs(s.n - t[0]) / sc[0]);
  r = std::fmax(r, std::fabs(s.mz - t[1]) / sc[1]);
  r = std::fmax(r, std::fabs(s.my - t[2]) / sc[2]);
  return r;
}

// Halves the bracket [lo, hi] (f(lo) < 0 < f(hi)) until f is exactly zero, the
// bracket cannot shrink, is no wider than `width` or `max_iterations`
// halvings are spent; adds each evaluation to `it` and returns the end with
// the smaller |f|.
template <class F>
double bisect(F&& f, double lo, double hi, double flo, double fhi, uint64_t max_iterations, uint64_t& it,
              double width = 0.0) {
  for (uint64_t k = 0; k < max_iterations; ++k) {
    const double mid = (hi + lo) * 0.5;
    if (mid == lo || mid == hi || hi - lo <= width) break;
    ++it;
    const double fm = f(mid);
    if (fm == 0.0) return mid;
    if (fm < 0.0) {
      lo = mid;
      flo = fm;
    } else {
      hi = mid;
      fhi = fm;
    }
  }
  return std::fabs(flo) > std::fabs(fhi) ? hi : lo;
}

// The finest eps0 worth resolving at these curvatures: below the rounding of
// the largest strain the curvatures give, a change of eps0 reaches no
// fibre's strain that matters (a root next to zero would otherwise be
// halved toward it through every binade down to the subnormals).
// The largest |strain - eps0| the curvatures give a fibre.
double largest_offset(const Fibers& fibers, double theta_y, double theta_z) {
  double reach = 0.0;
  for (const auto& f : fibers) reach = std::fmax(reach, std::fabs(theta_z * f.y) + std::fabs(theta_y * f.z));
  return reach;
}

double eps0_resolution(const Fibers& fibers, double theta_y, double theta_z) {
  return DBL_EPSILON * largest_offset(fibers, theta_y, theta_z);
}

// The answer of an axial search ending on eps0 = e after `it` evaluations.
AxialSolution axial_solution(const Fibers& fibers, const Laws& laws, double e, double theta_y, double theta_z,
                             uint64_t it) {
  const StrainPlane p{e, theta_y, theta_z};
  return AxialSolution{p, integrate(fibers, laws, p), it};
}

// Whether every fibre of the plane stays within its law's strain limits (a
// NaN strain fails every limit it is tested against).
bool admissible_plane(const Fibers& fibers, const Laws& laws, const StrainPlane& p) {
  for (const auto& f : fibers) {
    const AmbientLaw& law = laws[f.law];
    const double eps = strain(p, f.y, f.z);
    if (auto lo = law.eps_min(); lo && !(eps >= *lo)) return false;
    if (auto hi = law.eps_max(); hi && !(eps <= *hi)) return false;
  }
  return true;
}

// The eps0 at which, at these curvatures, no fibre passes a strain limit:
// [lo, hi], either end infinite where no limit bounds it.
std::pair<double, double> admissible_eps0(const Fibers& fibers, const Laws& laws, double theta_y, double theta_z) {
  double lo = -INFINITY, hi = INFINITY;
  for (const auto& f : fibers) {
    const AmbientLaw& law = laws[f.law];
    const double off = theta_z * f.y + theta_y * f.z;
    if (auto m = law.eps_min()) lo = std::fmax(lo, *m - off);
    if (auto m = law.eps_max()) hi = std::fmin(hi, *m - off);
  }
  return {lo, hi};
}

// The search from zero: the symmetric bracket widened until N - n_target
// changes sign across it, then bisection.  Its root may lie where fibres
// have crushed (a law whose stress falls past its limit makes N rise again).
AxialSolution axial_from_zero(const Fibers& fibers, const Laws& laws, const AxialOptions& o, double theta_y,
                              double theta_z, double n_target, std::optional<FiberEngineError>& failure) {
  auto f = [&](double e) { return axial_force(fibers, laws, StrainPlane{e, theta_y, theta_z}) - n_target; };
  auto done = [&](double e, uint64_t it) { return axial_solution(fibers, laws, e, theta_y, theta_z, it); };
  if (f(0.0) == 0.0) return done(0.0, 0);
  double h = o.bracket_half_width0;
  uint64_t c = 0;
  double flo, fhi;
  for (;;) {
    flo = f(-h);
    fhi = f(h);
    if (flo == 0.0) return done(-h, c);
    if (fhi == 0.0) return done(h, c);
    if (flo < 0.0 && 0.0 < fhi) break;
    ++c;
    h = 2.0 * h;
    if (h > o.bracket_half_width_max) {
      failure = err(K::NotConverged, "axial bracket", c);
      return {};
    }
  }
  uint64_t k = 0;
  const double root = bisect(f, -h, h, flo, fhi, o.max_iterations, k, eps0_resolution(fibers, theta_y, theta_z));
  return done(root, k);
}

// The widest half-width of the symmetric bracket.
double widest_bracket(const AxialOptions& o) {
  double reach = o.bracket_half_width0;
  while (2.0 * reach <= o.bracket_half_width_max) reach *= 2.0;
  return reach;
}

// Whether every fibre of the plane keeps above its law's lower strain limit
// (`lower`), or below its upper one: as the interaction's test reads them.
bool within_side(const Fibers& fibers, const Laws& laws, const StrainPlane& p, bool lower) {
  for (const auto& f : fibers) {
    const AmbientLaw& law = laws[f.law];
    const double eps = strain(p, f.y, f.z);
    if (lower) {
      if (auto lo = law.eps_min(); lo && !(eps >= *lo)) return false;
    } else if (auto hi = law.eps_max(); hi && !(eps <= *hi)) {
      return false;
    }
  }
  return true;
}

// The end of the admissible eps0 on one side, closed: the last eps0 (from
// `guess`, the end in exact arithmetic) whose rounded strains still pass the
// limits of that side, found between two doubles, and the first beyond it
// (the same when every eps0 tried passes).  A fibre's strain never falls as
// eps0 grows, so each side's test flips once.  None when no eps0 near the
// guess passes.
std::optional<std::pair<double, double>> closed_end(const Fibers& fibers, const Laws& laws, double guess,
                                                    double theta_y, double theta_z, bool lower, double reach_off) {
  auto ok = [&](double e) { return within_side(fibers, laws, StrainPlane{e, theta_y, theta_z}, lower); };
  // Inside (passes) and outside (fails) the limit, from the guess outwards.
  const double toward = lower ? 1.0 : -1.0;
  double step = 4.0 * DBL_EPSILON * (std::fabs(guess) + reach_off) + DBL_MIN;
  double in = guess, out = guess;
  bool have_in = ok(guess), have_out = !have_in;
  for (int k = 0; k < 64 && !(have_in && have_out); ++k, step *= 2.0) {
    if (!have_in) {
      in = guess + toward * step;
      have_in = ok(in);
      if (!have_in) out = in, have_out = true;
    } else {
      out = guess - toward * step;
      have_out = !ok(out);
      if (!have_out) in = out;
    }
  }
  if (!have_in) return std::nullopt;
  if (!have_out) return std::pair{in, in};
  for (;;) {
    const double mid = (in + out) * 0.5;
    if (mid == in || mid == out) return std::pair{in, out};
    (ok(mid) ? in : out) = mid;
  }
}

// The root inside the admissible eps0, when N - n_target changes sign there.
// The interval is closed: its ends are the last eps0 whose planes the
// interaction still admits (a root right at an end, where the interaction's
// largest curvature puts it, is kept); where no limit bounds a side, the
// widest bracket of the search from zero ends it.
std::optional<AxialSolution> axial_admissible(const Fibers& fibers, const Laws& laws, const AxialOptions& o,
                                              double theta_y, double theta_z, double n_target, uint64_t spent) {
  auto [lo, hi] = admissible_eps0(fibers, laws, theta_y, theta_z);
  const double reach = widest_bracket(o);
  const double off_max = largest_offset(fibers, theta_y, theta_z);
  // The first eps0 past each closed end (NaN where no limit bounds it).
  double past_lo = NAN, past_hi = NAN;
  if (std::isfinite(lo)) {
    const auto c = closed_end(fibers, laws, lo, theta_y, theta_z, true, off_max);
    if (!c) return std::nullopt;
    lo = c->first;
    if (c->second != lo) past_lo = c->second;
  }
  if (std::isfinite(hi)) {
    const auto c = closed_end(fibers, laws, hi, theta_y, theta_z, false, off_max);
    if (!c) return std::nullopt;
    hi = c->first;
    if (c->second != hi) past_hi = c->second;
  }
  if (lo < -reach) lo = -reach, past_lo = NAN;
  if (hi > reach) hi = reach, past_hi = NAN;
  if (!(lo <= hi)) return std::nullopt;
  auto f = [&](double e) { return axial_force(fibers, laws, StrainPlane{e, theta_y, theta_z}) - n_target; };
  auto done = [&](double e, uint64_t it) { return axial_solution(fibers, laws, e, theta_y, theta_z, it); };
  const double flo = f(lo), fhi = f(hi);
  spent += 2;
  if (flo == 0.0) return done(lo, spent);
  if (fhi == 0.0) return done(hi, spent);
  if (!(flo < 0.0 && 0.0 < fhi)) {
    // A root between a closed end and the first eps0 past it: the end is the
    // admissible plane next to it, the one the interaction's bisection keeps
    // at its largest curvature.
    if (fhi < 0.0 && !std::isnan(past_hi) && f(past_hi) > 0.0) return done(hi, spent + 1);
    if (flo > 0.0 && !std::isnan(past_lo) && f(past_lo) < 0.0) return done(lo, spent + 1);
    return std::nullopt;
  }
  const double root =
      bisect(f, lo, hi, flo, fhi, o.max_iterations, spent, eps0_resolution(fibers, theta_y, theta_z));
  return done(root, spent);
}

// Whether every law used gives a stress that never falls as the strain grows,
// except for the drop of a crushing law past its lower limit: then, at fixed
// curvatures, N(eps0) rises between drops, and drops as eps0 grows past
// where a fibre stops being crushed.  Its least and greatest values within a
// range lie at the range's ends or next to those drops.
bool rises_between_drops(const Fibers& fibers, const Laws& laws) {
  for (const auto& f : fibers) {
    const auto shape = laws[f.law].shape;
    if (!(shape == AmbientLaw::Shape::ParabolaRectangle || shape == AmbientLaw::Shape::Bilinear ||
          shape == AmbientLaw::Shape::StrainHardening))
      return false;
  }
  return true;
}

// The rising crossing of N = n_target of greatest eps0 within the widest
// bracket, for laws that rise between drops: N - n_target at the ends and on
// both sides of every drop (the only places it can be least or greatest).  A
// value below zero followed, at a greater eps0, by one above brackets a root
// (N only falls across drops, so the change of sign in between is a
// continuous one).  Coming down from the widest tension, the first such pair
// holds the crossing of greatest eps0, the one nearest the unloaded plane;
// values are taken only as far down as that pair.  The pair's ends are equal
// when a sample is exactly a root; `spent` counts the evaluations.  With no
// such pair, `why` (when given) says what N ranges over.  NaN values bracket
// nothing.
struct Crossing {
  double lo = 0.0, hi = 0.0, flo = 0.0, fhi = 0.0;
};
std::optional<Crossing> greatest_crossing(const Fibers& fibers, const Laws& laws, const AxialOptions& o,
                                          double theta_y, double theta_z, double n_target, uint64_t& spent,
                                          std::string* why) {
  const double reach = widest_bracket(o);
  const double off_max = largest_offset(fibers, theta_y, theta_z);
  std::vector<double> at = {-reach, reach};
  for (const auto& f : fibers) {
    const AmbientLaw& law = laws[f.law];
    if (law.shape != AmbientLaw::Shape::ParabolaRectangle) continue;
    const double e = *law.eps_min() - (theta_z * f.y + theta_y * f.z);
    const double pad = 8.0 * DBL_EPSILON * (std::fabs(e) + off_max) + DBL_MIN;
    for (const double c : {e - pad, e + pad})
      if (c > -reach && c < reach) at.push_back(c);
  }
  std::sort(at.begin(), at.end());
  at.erase(std::unique(at.begin(), at.end()), at.end());
  size_t above = at.size();
  double f_above = 0.0, least = INFINITY, most = -INFINITY;
  for (size_t i = at.size(); i-- > 0;) {
    const double fi = axial_force(fibers, laws, StrainPlane{at[i], theta_y, theta_z}) - n_target;
    ++spent;
    least = std::fmin(least, fi);
    most = std::fmax(most, fi);
    if (fi == 0.0) return Crossing{at[i], at[i], fi, fi};
    if (fi > 0.0) {
      above = i;
      f_above = fi;
    } else if (fi < 0.0 && above < at.size()) {
      return Crossing{at[i], at[above], fi, f_above};
    }
  }
  if (!why) return std::nullopt;
  const double lo = least + n_target, hi = most + n_target;
  const std::string range =
      vlx_text::format("N lies between {} N and {} N for every eps0 within -{} and {}", lo, hi, reach, reach);
  if (n_target < lo)
    *why = range + ": more compression than the section carries at this curvature";
  else if (n_target > hi)
    *why = range + ": more tension than the section carries at this curvature";
  else
    *why = range + " but passes n_target only where a crushing fibre drops its stress";
  return std::nullopt;
}

// The root of a crossing, closed by bisection.
AxialSolution close_crossing(const Fibers& fibers, const Laws& laws, const AxialOptions& o, double theta_y,
                             double theta_z, double n_target, const Crossing& c, uint64_t spent) {
  double root = c.lo;
  if (c.lo != c.hi) {
    auto f = [&](double e) { return axial_force(fibers, laws, StrainPlane{e, theta_y, theta_z}) - n_target; };
    root = bisect(f, c.lo, c.hi, c.flo, c.fhi, o.max_iterations, spent, eps0_resolution(fibers, theta_y, theta_z));
  }
  return axial_solution(fibers, laws, root, theta_y, theta_z, spent);
}

// The axial search after its checks: the root of the search from zero when
// its plane keeps every fibre within its limits, else the admissible root
// when there is one, else the root from zero (its plane fails the limits;
// callers that need an admissible plane test it).  With `any_root`, for laws
// that rise between drops, a plane past the limits is the greatest crossing
// (the one nearest the unloaded plane), whether or not the search from zero
// found a bracket, which may hold several crushed-plane roots: that search
// keeps its own root only when it lies within the greatest crossing's pair
// (the same root, the same bits).
AxialSolution axial_unchecked(const Fibers& fibers, const Laws& laws, const AxialOptions& o, double theta_y,
                              double theta_z, double n_target, std::optional<FiberEngineError>& failure,
                              bool any_root = false) {
  std::optional<FiberEngineError> from_zero_failed;
  AxialSolution s = axial_from_zero(fibers, laws, o, theta_y, theta_z, n_target, from_zero_failed);
  if (!from_zero_failed && admissible_plane(fibers, laws, s.plane)) return s;
  if (auto a = axial_admissible(fibers, laws, o, theta_y, theta_z, n_target, s.iterations)) {
    if (from_zero_failed || admissible_plane(fibers, laws, a->plane)) return *a;
  }
  if (any_root && rises_between_drops(fibers, laws)) {
    uint64_t spent = from_zero_failed ? from_zero_failed->count : s.iterations;
    if (const auto c = greatest_crossing(fibers, laws, o, theta_y, theta_z, n_target, spent, nullptr)) {
      if (!from_zero_failed && c->lo <= s.plane.eps0 && s.plane.eps0 <= c->hi) return s;
      return close_crossing(fibers, laws, o, theta_y, theta_z, n_target, *c, spent);
    }
  }
  failure = from_zero_failed;
  return s;
}

// Why no plane at these curvatures carries n_target, for a refusal that
// names the curvature.
FiberEngineError no_axial_root(const Fibers& fibers, const Laws& laws, const AxialOptions& o, double theta_y,
                               double theta_z, double n_target) {
  FiberEngineError e = err(K::NoAxialRoot);
  e.theta_y = theta_y;
  e.theta_z = theta_z;
  e.n_target = n_target;
  if (rises_between_drops(fibers, laws)) {
    uint64_t spent = 0;
    greatest_crossing(fibers, laws, o, theta_y, theta_z, n_target, spent, &e.text);
  } else {
    const double reach = widest_bracket(o);
    e.text = vlx_text::format(
        "no bracket of eps0 up to -{} and {} holds it (N = {} N and {} N there) and no plane within the strain "
        "limits reaches it",
        reach, reach, axial_force(fibers, laws, StrainPlane{-reach, theta_y, theta_z}),
        axial_force(fibers, laws, StrainPlane{reach, theta_y, theta_z}));
  }
  return e;
}

// The least and the greatest stress a law gives at any strain.
std::pair<double, double> stress_range(const AmbientLaw& law) {
  const double* p = law.p;
  switch (law.shape) {
    case AmbientLaw::Shape::ParabolaRectangle:
      return {-p[0], 0.0};
    case AmbientLaw::Shape::Bilinear:
      return {-p[1], p[1]};
    case AmbientLaw::Shape::TensionSoftening:
      return {-p[0], p[5]};
    case AmbientLaw::Shape::StrainHardening: {
      const double top = (p[3] - p[1] / p[0]) * p[2] + p[1];
      return {-top, top};
    }
    case AmbientLaw::Shape::Sargin:
      return {-p[0], 0.0};
  }
  return {-INFINITY, INFINITY};
}

// The axial search started from a guess of eps0 (a neighbouring point of a
// curve): Newton steps on N(eps0) kept inside the bracket they build, then
// the bracket closed by bisection down to two adjacent doubles and the end
// with the smaller |f| taken, as the search from zero ends.  When no bracket
// forms close to the guess, or its root lies where the search from zero
// could not reach, there is no answer.
std::optional<AxialSolution> axial_near_guess(const Fibers& fibers, const Laws& laws, const AxialOptions& o,
                                              double theta_y, double theta_z, double n_target, double guess) {
  auto eval = [&](double e, double& slope) {
    double n = 0.0, k = 0.0;
    for (const auto& f : fibers) {
      double sigma, et;
      laws[f.law].stress_tangent((e + theta_z * f.y) + theta_y * f.z, sigma, et);
      n += sigma * f.area;
      k += et * f.area;
    }
    slope = k;
    return n - n_target;
  };
  auto f_only = [&](double e) { return axial_force(fibers, laws, StrainPlane{e, theta_y, theta_z}) - n_target; };
  auto done = [&](double e, uint64_t it) { return axial_solution(fibers, laws, e, theta_y, theta_z, it); };
  // The widest bracket the search from zero may open.
  double reach = o.bracket_half_width0;
  while (2.0 * reach <= o.bracket_half_width_max) reach *= 2.0;
  if (!(std::fabs(guess) < reach)) return std::nullopt;
  const double resolution = eps0_resolution(fibers, theta_y, theta_z);

  double x = guess, slope = 0.0;
  double fx = eval(x, slope);
  uint64_t it = 0;
  if (fx == 0.0) return done(x, it);
  double lo = -INFINITY, hi = INFINITY, flo = -INFINITY, fhi = INFINITY;
  auto keep = [&](double e, double fe) {
    if (fe < 0.0 && e > lo) {
      lo = e;
      flo = fe;
    } else if (fe > 0.0 && e < hi) {
      hi = e;
      fhi = fe;
    }
  };
  keep(x, fx);
  for (int k = 0; k < 40; ++k) {
    if (!(slope > 0.0) || !std::isfinite(fx)) break;
    double next = x - fx / slope;
    if (!(next > lo && next < hi)) {
      if (!(std::isfinite(lo) && std::isfinite(hi))) break;
      next = (lo + hi) * 0.5;
    }
    const bool small = std::fabs(next - x) <= std::fmax(4.0 * DBL_EPSILON * std::fabs(x), resolution);
    x = next;
    fx = eval(x, slope);
    ++it;
    if (fx == 0.0) return std::fabs(x) < reach ? std::optional{done(x, it)} : std::nullopt;
    keep(x, fx);
    if (small) break;
  }
  // Close the bracket next to the last point, widening the missing side.
  double width = std::fmax(std::fmax(std::fabs(x), DBL_MIN) * 8.0 * DBL_EPSILON, resolution);
  for (int k = 0; k < 64 && !(std::isfinite(lo) && std::isfinite(hi)); ++k, width *= 2.0) {
    const double e = std::isfinite(lo) ? x + width : x - width;
    const double fe = f_only(e);
    ++it;
    if (fe == 0.0) return std::fabs(e) < reach ? std::optional{done(e, it)} : std::nullopt;
    keep(e, fe);
  }
  if (!(std::isfinite(lo) && std::isfinite(hi) && lo < hi)) return std::nullopt;
  if (!(std::fabs(lo) < reach && std::fabs(hi) < reach)) return std::nullopt;
  const double root = bisect(f_only, lo, hi, flo, fhi, o.max_iterations, it, resolution);
  return done(root, it);
}

// The strains over which a law's stress never falls as the strain grows.
std::pair<double, double> rising_range(const AmbientLaw& law) {
  const double* p = law.p;
  switch (law.shape) {
    case AmbientLaw::Shape::ParabolaRectangle:
      return {-p[2], INFINITY};  // the stress drops to zero beyond the crushing strain
    case AmbientLaw::Shape::TensionSoftening:
      return {-p[2], p[5] / p[4]};  // and softens past cracking
    case AmbientLaw::Shape::Sargin:
      return {-p[2], INFINITY};  // descends past the peak strain
    case AmbientLaw::Shape::Bilinear:
    case AmbientLaw::Shape::StrainHardening:
      return {-INFINITY, INFINITY};
  }
  return {0.0, 0.0};
}

// The search from a guess, kept only where it is the root the search from
// zero finds.  Over the eps0 at which every fibre stays where its law rises,
// N cannot fall, so there the sign of N - n_target is known from the root
// found; the search from zero is replayed with those signs, evaluating N only
// outside that range, until its bracket lies inside it.  A bracket that then
// holds the root ends on it (to the rounding of N); any other outcome leaves
// the search from zero to the caller.
std::optional<AxialSolution> axial_from_guess(const Fibers& fibers, const Laws& laws, const AxialOptions& o,
                                              double theta_y, double theta_z, double n_target, double guess) {
  auto found = axial_near_guess(fibers, laws, o, theta_y, theta_z, n_target, guess);
  if (!found) return std::nullopt;
  const double r = found->plane.eps0;
  double s_lo = -INFINITY, s_hi = INFINITY;
  for (const auto& f : fibers) {
    const auto [a, b] = rising_range(laws[f.law]);
    const double off = theta_z * f.y + theta_y * f.z;
    s_lo = std::fmax(s_lo, a - off);
    s_hi = std::fmin(s_hi, b - off);
  }
  // Room for the rounding of the strains.
  double reach_off = 0.0;
  for (const auto& f : fibers) reach_off = std::fmax(reach_off, std::fabs(theta_z * f.y) + std::fabs(theta_y * f.z));
  const double pad = 64.0 * DBL_EPSILON * (std::fabs(r) + reach_off) + 64.0 * DBL_MIN;
  s_lo += pad;
  s_hi -= pad;
  if (!(s_lo < r && r < s_hi)) return std::nullopt;
  const double wide = 1e6 * DBL_EPSILON * std::fmax(std::fabs(r), DBL_MIN);
  auto sign = [&](double e) {
    if (e > s_lo && e < s_hi && std::fabs(e - r) > wide) return e < r ? -1 : 1;
    const double fe = axial_force(fibers, laws, StrainPlane{e, theta_y, theta_z}) - n_target;
    return fe < 0.0 ? -1 : (fe > 0.0 ? 1 : 0);
  };
  if (sign(0.0) == 0) return std::nullopt;
  double h = o.bracket_half_width0;
  for (;;) {
    const int a = sign(-h), b = sign(h);
    if (a == 0 || b == 0) return std::nullopt;
    if (a < 0 && b > 0) break;
    h = 2.0 * h;
    if (h > o.bracket_half_width_max) return std::nullopt;
  }
  double lo = -h, hi = h;
  while (!(lo >= s_lo && hi <= s_hi)) {
    const double mid = (hi + lo) * 0.5;
    if (mid == lo || mid == hi) break;
    const int m = sign(mid);
    if (m == 0) return std::nullopt;
    if (m < 0)
      lo = mid;
    else
      hi = mid;
  }
  if (!(lo <= r && r <= hi)) return std::nullopt;
  return found;
}

// Whether every law used rises over its whole admissible range (no
// softening inside its strain limits): N then never falls as eps0 grows over
// the admissible eps0, and an admissible root of N = n_target is the only
// one there.
bool rise_within_limits(const Fibers& fibers, const Laws& laws) {
  for (const auto& f : fibers) {
    const AmbientLaw& law = laws[f.law];
    const auto [a, b] = rising_range(law);
    const auto lo = law.eps_min(), hi = law.eps_max();
    if ((lo && *lo < a) || (!lo && a > -INFINITY) || (hi && *hi > b) || (!hi && b < INFINITY)) return false;
  }
  return true;
}

// The axial solve started from a neighbouring point's eps0, when its answer
// is the search's: an admissible root is the one answer where the laws rise
// within their limits; elsewhere the search from zero is replayed.
std::optional<AxialSolution> axial_warm(const Fibers& fibers, const Laws& laws, const AxialOptions& o, double theta_y,
                                        double theta_z, double n_target, double guess, bool rising) {
  auto s = rising ? axial_near_guess(fibers, laws, o, theta_y, theta_z, n_target, guess)
                  : axial_from_guess(fibers, laws, o, theta_y, theta_z, n_target, guess);
  if (s && admissible_plane(fibers, laws, s->plane)) return s;
  return std::nullopt;
}

}  // namespace

std::optional<FiberEngineError> validate_fibers(const Fibers& fibers, const Laws& laws) {
  if (fibers.empty()) return err(K::NoFiber);
  for (size_t i = 0; i < fibers.size(); ++i) {
    const auto& f = fibers[i];
    FiberEngineError e;
    e.fiber = i;
    if (!finite3(f.y, f.z, f.area)) {
      e.kind = K::NonFiniteFiber;
      return e;
    }
    if (f.area < 0.0) {
      e.kind = K::NegativeArea;
      return e;
    }
    if (f.law >= laws.size()) {
      e.kind = K::LawIndex;
      e.law = f.law;
      e.count = laws.size();
      return e;
    }
  }
  return std::nullopt;
}

SectionResultants integrate(const Fibers& fibers, const Laws& laws, const StrainPlane& plane) {
  SectionResultants s;
  for (const auto& f : fibers) {
    const double sa = laws[f.law].stress(strain(plane, f.y, f.z)) * f.area;
    s.n += sa;
    s.mz += sa * f.y;
    s.my += sa * f.z;
  }
  return s;
}

R<SectionResultants> resultants(const Fibers& fibers, const Laws& laws, const StrainPlane& plane) {
  if (auto e = validate_fibers(fibers, laws)) return Err{*e};
  if (!finite3(plane.eps0, plane.theta_y, plane.theta_z)) return Err{err(K::NonFinite, "strain plane")};
  return integrate(fibers, laws, plane);
}

namespace {
template <class Et>
void add_tangent(Tangent& k, double y, double z, double eta) {
  k[0] += eta;
  k[1] += eta * y;
  k[2] += eta * z;
  k[4] += eta * y * y;
  k[5] += eta * y * z;
  k[8] += eta * z * z;
}
void symmetrize(Tangent& k) {
  k[3] = k[1];
  k[6] = k[2];
  k[7] = k[5];
}
}  // namespace

void tangent_resultants_raw(const Fibers& fibers, const Laws& laws, const StrainPlane& plane, SectionResultants& s,
                            Tangent& k) {
  s = {};
  k = {};
  for (const auto& f : fibers) {
    double sigma, et;
    laws[f.law].stress_tangent(strain(plane, f.y, f.z), sigma, et);
    const double sa = sigma * f.area;
    s.n += sa;
    s.mz += sa * f.y;
    s.my += sa * f.z;
    add_tangent<void>(k, f.y, f.z, et * f.area);
  }
  symmetrize(k);
}

Tangent k0_matrix(const Fibers& fibers, const Laws& laws) {
  Tangent k{};
  for (const auto& f : fibers) add_tangent<void>(k, f.y, f.z, laws[f.law].tangent_sup() * f.area);
  symmetrize(k);
  return k;
}

SectionConstants section_constants(const Fibers& fibers, const Laws& laws) {
  SectionConstants c;
  c.k0 = k0_matrix(fibers, laws);
  c.k0f = small_lu::lu_pp<3>(c.k0);
  for (const auto& f : fibers) {
    const double e0a = laws[f.law].tangent_sup() * f.area;
    c.ea += e0a;
    c.eay += e0a * std::fabs(f.y);
    c.eaz += e0a * std::fabs(f.z);
    const auto [lo, hi] = stress_range(laws[f.law]);
    const double lever[3] = {1.0, f.y, f.z};
    for (int i = 0; i < 3; ++i) {
      const double a = lo * f.area * lever[i], b = hi * f.area * lever[i];
      c.lowest[i] += std::fmin(a, b);
      c.highest[i] += std::fmax(a, b);
    }
  }
  return c;
}

bool beyond_capacity(const SectionConstants& c, const std::array<double, 3>& t, const EngineOptions& o) {
  const double sums[3] = {c.ea, c.eay, c.eaz};
  for (int i = 0; i < 3; ++i) {
    // Farther than the solve's tolerance from every resultant the fibres can
    // give, with room for the rounding of the sums.
    const double scale = std::max({std::fabs(t[i]), o.eps_ref * sums[i], DBL_MIN});
    const double slack = o.tol_rel * scale + 1e-13 * (std::fabs(c.lowest[i]) + std::fabs(c.highest[i]));
    if (t[i] < c.lowest[i] - slack || t[i] > c.highest[i] + slack) return true;
  }
  return false;
}

namespace {
// The section's potential at a plane for the targets: the fibres' strain
// energy less the work of the targets.  Its gradient is the resultants less
// the targets, so the plane sought is where it is stationary.
double potential(const Fibers& fibers, const Laws& laws, const StrainPlane& p, const std::array<double, 3>& t) {
  return strain_energy(fibers, laws, p) - ((t[0] * p.eps0 + t[1] * p.theta_z) + t[2] * p.theta_y);
}

// Whether the direction d = (d eps0, d theta_z, d theta_y) proves the
// targets out of reach: every plane's resultants s have s . d at most the
// sum over the fibres of the stress of their law's range that drives it
// highest (a bound, reached by the planes far out along d), so targets t
// with t . d above it are carried by no plane.
bool out_of_reach_along(const Fibers& fibers, const Laws& laws, const std::array<double, 3>& t,
                        const small_lu::Vec<3>& d) {
  double h = 0.0, size = 0.0;
  for (const auto& f : fibers) {
    const double g = (d[0] + d[1] * f.y) + d[2] * f.z;
    const auto [lo, hi] = stress_range(laws[f.law]);
    const double term = (g > 0.0 ? hi : lo) * g * f.area;
    h += term;
    size += std::fabs(term);
  }
  const double td = (t[0] * d[0] + t[1] * d[1]) + t[2] * d[2];
  return std::isfinite(h) && td > h + 1e-9 * size;
}
}  // namespace

double strain_energy(const Fibers& fibers, const Laws& laws, const StrainPlane& p) {
  double w = 0.0;
  for (const auto& f : fibers) w += laws[f.law].energy(strain(p, f.y, f.z)) * f.area;
  return w;
}

R<PlaneSolution> solve_resultants(const Fibers& fibers, const Laws& laws, const std::array<double, 3>& t,
                                  const std::optional<StrainPlane>& warm, const EngineOptions& o,
                                  vlx_base::StopCheck& stop) {
  if (auto e = validate_fibers(fibers, laws)) return Err{*e};
  return solve_resultants_prepared(fibers, laws, section_constants(fibers, laws), t, warm, o, 0, stop);
}

R<PlaneSolution> solve_resultants_prepared(const Fibers& fibers, const Laws& laws, const SectionConstants& c,
                                           const std::array<double, 3>& t, const std::optional<StrainPlane>& warm,
                                           const EngineOptions& o, uint64_t stall_limit, vlx_base::StopCheck& stop) {
  if (o.max_iterations < 1) return Err{err(K::BadOptions, "max_iterations must be >= 1")};
  if (o.max_backtracks < 1) return Err{err(K::BadOptions, "max_backtracks must be >= 1")};
  if (!(std::isfinite(o.tol_rel) && o.tol_rel > 0.0)) return Err{err(K::BadOptions, "tol_rel must be finite and > 0")};
  if (!(std::isfinite(o.eps_ref) && o.eps_ref > 0.0)) return Err{err(K::BadOptions, "eps_ref must be finite and > 0")};
  if (!finite3(t[0], t[1], t[2])) return Err{err(K::NonFinite, "targets")};
  if (warm && !finite3(warm->eps0, warm->theta_y, warm->theta_z)) return Err{err(K::NonFinite, "warm-start plane")};

  if (!c.k0f) return Err{err(K::SingularSupTangent)};
  const auto& k0f = c.k0f;
  const std::array<double, 3> sc = {std::max({std::fabs(t[0]), o.eps_ref * c.ea, DBL_MIN}),
                                    std::max({std::fabs(t[1]), o.eps_ref * c.eay, DBL_MIN}),
                                    std::max({std::fabs(t[2]), o.eps_ref * c.eaz, DBL_MIN})};

  PlaneSolution cur;
  cur.plane = warm.value_or(StrainPlane{});
  tangent_resultants_raw(fibers, laws, cur.plane, cur.s, cur.k);
  double r = residual(cur.s, t, sc);
  if (r <= o.tol_rel) return cur;

  auto step = [](const StrainPlane& p, const small_lu::Vec<3>& x, double a) {
    return StrainPlane{p.eps0 + a * x[0], p.theta_y + a * x[2], p.theta_z + a * x[1]};
  };
  double best = r;
  uint64_t since_best = 0;
  for (;;) {
    if (stop.requested()) return Err{err(K::Interrupted)};
    if (cur.iterations >= o.max_iterations)
      return Err{err(K::NotConverged, "section state determination", o.max_iterations)};
    // A target no plane meets makes the residual wander without a new low.
    if (stall_limit > 0 && since_best >= stall_limit)
      return Err{err(K::NotConverged, "section state determination", cur.iterations)};
    const small_lu::Vec<3> rhs = {t[0] - cur.s.n, t[1] - cur.s.mz, t[2] - cur.s.my};
    auto kf = small_lu::lu_pp<3>(cur.k);
    // A tangent singular in one direction only (every fibre that resists it
    // yielded, the others still elastic): the Newton step in the others,
    // with the upper tangent's share kept just large enough to invert.
    for (double mu = 1e-12; !kf && mu < 1e-2; mu *= 1e3) {
      Tangent kr = cur.k;
      for (size_t i = 0; i < 9; ++i) kr[i] += mu * c.k0[i];
      kf = small_lu::lu_pp<3>(kr);
    }
    const small_lu::Vec<3> x = small_lu::lu_solve<3>(kf ? *kf : *k0f, rhs);
    // Where a caller asks to give up early, a step pointing where no plane
    // reaches the targets ends the solve at once.
    if (stall_limit > 0 && out_of_reach_along(fibers, laws, t, x))
      return Err{err(K::NotConverged, "section state determination", cur.iterations)};
    ++cur.iterations;
    bool accepted = false;
    double alpha = 1.0;
    // The slope of the potential along the step (negative: the step goes
    // downhill whenever the tangent is positive definite).
    const double slope = -(rhs[0] * x[0] + rhs[1] * x[1] + rhs[2] * x[2]);
    double psi = NAN;
    for (uint64_t b = 0; b < o.max_backtracks; ++b) {
      PlaneSolution trial;
      trial.plane = step(cur.plane, x, alpha);
      tangent_resultants_raw(fibers, laws, trial.plane, trial.s, trial.k);
      const double rt = residual(trial.s, t, sc);
      // A step that brings the residual no lower is still taken when it
      // lowers the section's potential enough: near the plastic moment of a
      // section with few strong fibres the residual of a good step can rise
      // while the potential, whose minimum is the plane sought, falls.
      bool downhill = false;
      if (!(rt < r || rt <= o.tol_rel) && slope < 0.0) {
        if (std::isnan(psi)) psi = potential(fibers, laws, cur.plane, t);
        downhill = potential(fibers, laws, trial.plane, t) <= psi + 1e-4 * alpha * slope;
      }
      if (rt < r || rt <= o.tol_rel || downhill) {
        trial.iterations = cur.iterations;
        cur = trial;
        r = rt;
        accepted = true;
        break;
      }
      alpha *= 0.5;
    }
    if (!accepted) {
      const small_lu::Vec<3> x0 = small_lu::lu_solve<3>(*k0f, rhs);
      cur.plane = step(cur.plane, x0, 1.0);
      tangent_resultants_raw(fibers, laws, cur.plane, cur.s, cur.k);
      r = residual(cur.s, t, sc);
    }
    if (r <= o.tol_rel) return cur;
    if (r < best) {
      best = r;
      since_best = 0;
    } else {
      ++since_best;
    }
  }
}

R<AxialSolution> solve_axial(const Fibers& fibers, const Laws& laws, const AxialOptions& o, double theta_y,
                             double theta_z, double n_target) {
  if (auto e = validate_fibers(fibers, laws)) return Err{*e};
  if (auto e = axial_options(o)) return Err{*e};
  if (!(std::isfinite(theta_y) && std::isfinite(theta_z))) return Err{err(K::NonFinite, "curvature")};
  if (!std::isfinite(n_target)) return Err{err(K::NonFinite, "n_target")};
  std::optional<FiberEngineError> failure;
  AxialSolution s = axial_unchecked(fibers, laws, o, theta_y, theta_z, n_target, failure, true);
  if (failure) return Err{*failure};
  return s;
}

R<std::vector<AxialSolution>> m_kappa(const Fibers& fibers, const Laws& laws,
                                      const std::vector<std::array<double, 2>>& curvatures, double n_target,
                                      const AxialOptions& o, vlx_base::StopCheck& stop) {
  std::vector<AxialSolution> out;
  if (curvatures.empty()) return out;
  if (auto e = validate_fibers(fibers, laws)) return Err{*e};
  if (auto e = axial_options(o)) return Err{*e};
  out.reserve(curvatures.size());
  const bool rising = rise_within_limits(fibers, laws);
  for (const auto& c : curvatures) {
    if (stop.requested()) return out;
    if (!(std::isfinite(c[0]) && std::isfinite(c[1]))) return Err{err(K::NonFinite, "curvature")};
    if (!std::isfinite(n_target)) return Err{err(K::NonFinite, "n_target")};
    // Each point starts from the previous one's eps0; the root found there is
    // the search's answer when its plane is admissible.
    if (!out.empty())
      if (auto s = axial_warm(fibers, laws, o, c[0], c[1], n_target, out.back().plane.eps0, rising)) {
        out.push_back(*s);
        continue;
      }
    std::optional<FiberEngineError> failure;
    AxialSolution s = axial_unchecked(fibers, laws, o, c[0], c[1], n_target, failure, true);
    if (failure) {
      // Past the last curvature that carries n_target the trace ends.
      if (!out.empty()) return out;
      return Err{no_axial_root(fibers, laws, o, c[0], c[1], n_target)};
    }
    out.push_back(s);
  }
  return out;
}

R<std::vector<InteractionPoint>> interaction_curve(const Fibers& fibers, const Laws& laws,
                                                   const std::vector<double>& alphas, double n_target,
                                                   const AxialOptions& o, vlx_base::StopCheck& stop) {
  if (auto e = validate_fibers(fibers, laws)) return Err{*e};
  if (auto e = axial_options(o)) return Err{*e};
  if (!std::isfinite(n_target)) return Err{err(K::NonFinite, "n_target")};
  double eps_lim = INFINITY;
  for (const auto& f : fibers)
    if (auto m = laws[f.law].eps_min()) eps_lim = std::fmin(eps_lim, std::fabs(*m));
  if (!(std::isfinite(eps_lim) && eps_lim > 0.0)) return Err{err(K::NoStrainLimitedLaw)};
  // Without area every plane carries nothing and every curvature would pass.
  if (std::all_of(fibers.begin(), fibers.end(), [](const SectionFiber& f) { return f.area == 0.0; }))
    return Err{err(K::NoArea)};

  std::vector<InteractionPoint> out;
  out.reserve(alphas.size());
  double guess = 0.0;
  bool have_guess = false;
  // Where every law used rises over its whole admissible range (no
  // softening inside the strain limits) and the limits bound eps0 on both
  // sides, N rises over the eps0 at which a plane is admissible, with a slope
  // no steeper than the sum of the fibres' upper tangents.  A curvature whose
  // N - n_target keeps one sign over that range, by more than that slope can
  // change it at its rounded ends, has no admissible axial equilibrium:
  // whatever root the search from zero finds, it fails the limits.
  const bool bounded_rising = rise_within_limits(fibers, laws);
  double slope_max = 0.0;
  for (const auto& f : fibers) slope_max += laws[f.law].tangent_sup() * f.area;
  auto no_admissible_root = [&](double ty, double tz) {
    double a_lo = -INFINITY, a_hi = INFINITY, off_max = 0.0;
    for (const auto& f : fibers) {
      const AmbientLaw& law = laws[f.law];
      const double off = tz * f.y + ty * f.z;
      off_max = std::fmax(off_max, std::fabs(off));
      if (auto lo = law.eps_min()) a_lo = std::fmax(a_lo, *lo - off);
      if (auto hi = law.eps_max()) a_hi = std::fmin(a_hi, *hi - off);
    }
    if (!(std::isfinite(a_lo) || std::isfinite(a_hi))) return false;
    const double ends = (std::isfinite(a_lo) ? std::fabs(a_lo) : 0.0) + (std::isfinite(a_hi) ? std::fabs(a_hi) : 0.0);
    const double pad = 64.0 * DBL_EPSILON * (ends + off_max + 1e-3);
    if (!(a_lo + pad < a_hi - pad)) return false;
    auto f_at = [&](double e) {
      double n = 0.0;
      for (const auto& f : fibers) n += laws[f.law].stress((e + tz * f.y) + ty * f.z) * f.area;
      return n - n_target;
    };
    const double room = slope_max * 4.0 * pad;
    return (std::isfinite(a_lo) && f_at(a_lo + pad) > room) || (std::isfinite(a_hi) && f_at(a_hi - pad) < -room);
  };
  for (const double alpha : alphas) {
    if (stop.requested()) return out;
    if (!std::isfinite(alpha)) return Err{err(K::NonFinite, "alpha")};
    const double s = std::sin(alpha), c = std::cos(alpha);
    // Returns 1 admissible, 0 inadmissible, -1 on another error (in `failure`).
    std::optional<FiberEngineError> failure;
    AxialSolution sol;
    auto probe = [&](double kappa) -> int {
      const double ty = s * kappa, tz = kappa * c;
      if (!(std::isfinite(ty) && std::isfinite(tz))) {
        failure = err(K::NonFinite, "curvature");
        return -1;
      }
      // Each probe starts from the eps0 of the last admissible one.
      std::optional<AxialSolution> warm;
      if (have_guess) warm = axial_warm(fibers, laws, o, ty, tz, n_target, guess, bounded_rising);
      if (warm) {
        sol = *warm;
      } else if (have_guess && bounded_rising && no_admissible_root(ty, tz)) {
        return 0;
      } else if (bounded_rising) {
        // N rises over the admissible eps0: its root there, if any, is the
        // probe's answer, whatever the search from zero would find.
        auto a = axial_admissible(fibers, laws, o, ty, tz, n_target, 0);
        if (!a) return 0;
        sol = *a;
      } else {
        std::optional<FiberEngineError> fail;
        sol = axial_unchecked(fibers, laws, o, ty, tz, n_target, fail);
        if (fail) return 0;
      }
      for (const auto& f : fibers) {
        const AmbientLaw& law = laws[f.law];
        const double eps = (sol.plane.eps0 + f.y * sol.plane.theta_z) + f.z * sol.plane.theta_y;
        if (auto lo = law.eps_min(); lo && !(eps >= *lo)) return 0;
        if (auto hi = law.eps_max(); hi && !(eps <= *hi)) return 0;
      }
      guess = sol.plane.eps0;
      have_guess = true;
      return 1;
    };
    int a = probe(0.0);
    if (a < 0) return Err{*failure};
    if (a == 0) return Err{err(K::NotConverged, "interaction at kappa = 0", 0)};
    AxialSolution best = sol;
    double d = 0.0;
    for (const auto& f : fibers) d = std::fmax(d, std::fabs(f.y * c + f.z * s));
    const double kappa1 = d > 0.0 ? eps_lim / d : 1.0;
    double lo = 0.0, hi = kappa1;
    uint64_t run = 0;
    for (double kappa = kappa1;; kappa *= 2.0) {
      if (stop.requested()) return out;
      a = probe(kappa);
      if (a < 0) return Err{*failure};
      if (a == 0) {
        hi = kappa;
        break;
      }
      lo = kappa;
      best = sol;
      if (++run == 101) return Err{err(K::NotConverged, "interaction upper bound", 101)};
    }
    for (uint64_t it = 0; it < o.max_iterations; ++it) {
      if (stop.requested()) return out;
      const double mid = (hi + lo) * 0.5;
      if (mid == lo || mid == hi) break;
      a = probe(mid);
      if (a < 0) return Err{*failure};
      if (a == 1) {
        lo = mid;
        best = sol;
      } else {
        hi = mid;
      }
    }
    out.push_back(InteractionPoint{alpha, lo, best});
  }
  return out;
}

}  // namespace vlx_fiber::engine
