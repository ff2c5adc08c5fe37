#include "fiber/frame.hpp"

#include <algorithm>
#include <cmath>

#include "base/panic.hpp"
#include "base/small_lu.hpp"
#include "text/format.hpp"

namespace vlx_fiber::frame {

using vlx_base::Err;
namespace small_lu = vlx_base::small_lu;
using K = FrameElemError::Kind;

std::string FrameElemError::message() const {
  switch (kind) {
    case K::BadInput:
      return vlx_text::format("bad frame-element input: {}", text);
    case K::Section:
      return vlx_text::format("fiber section: {}", section.message());
    case K::SingularFlexibility:
      return "elastic basic flexibility is singular: a deformation mode has no flexibility source (a "
             "concentrated/hinge rule needs BOTH shear rigidities gasy and gasz — the complementary bending mode is "
             "otherwise rigid)";
    case K::NotConverged:
      return vlx_text::format(
          "force-based element state determination did not converge after {} iterations (basic deformation beyond "
          "the section capacity — collapse — or cap too small)",
          iterations);
  }
  return {};
}

namespace {

Err<FrameElemError> bad(const char* text) { return Err{FrameElemError{K::BadInput, text, {}, 0}}; }
Err<FrameElemError> section_err(engine::FiberEngineError e) {
  return Err{FrameElemError{K::Section, {}, std::move(e), 0}};
}
Err<FrameElemError> singular() { return Err{FrameElemError{K::SingularFlexibility, {}, {}, 0}}; }
Err<FrameElemError> not_converged(uint64_t it) { return Err{FrameElemError{K::NotConverged, {}, {}, it}}; }

bool positive(double v) { return std::isfinite(v) && v > 0.0; }

// A station solve whose residual found no new low in this many iterations in
// a row is taken as beyond the section's reach: the trial is rejected at once.
constexpr uint64_t kStallLimit = 8;
// How far above the element tolerance (relative to the basic forces) a
// force correction still counts as settled.
constexpr double kForceSettled = 30.0;
// Element iterations in a row without a new lowest misfit before it gives up.
constexpr uint64_t kElementStall = 4;
// Trials of one element step whose forces some section cannot carry before
// the step is given up.
constexpr uint64_t kBeyondTrials = 8;

// S k S with S = diag(1, -1, 1).
Mat3 flip(const Mat3& k) {
  Mat3 m = k;
  m[1] = -m[1];
  m[3] = -m[3];
  m[5] = -m[5];
  m[7] = -m[7];
  return m;
}

// Legendre polynomial P_m(x).
long double legendre(unsigned m, long double x) {
  if (m == 0) return 1.0L;
  long double p0 = 1.0L, p1 = x;
  for (unsigned k = 2; k <= m; ++k) {
    const long double p2 = ((2.0L * k - 1.0L) * x * p1 - (k - 1.0L) * p0) / k;
    p0 = p1;
    p1 = p2;
  }
  return p1;
}

// The non-negative Gauss-Lobatto abscissae of the n-point rule on [-1, 1].
std::vector<long double> lobatto_half(unsigned n) {
  switch (n) {
    case 2:
      return {1.0L};
    case 3:
      return {0.0L, 1.0L};
    case 4:
      return {std::sqrt(1.0L / 5.0L), 1.0L};
    case 5:
      return {0.0L, std::sqrt(3.0L / 7.0L), 1.0L};
    case 6: {
      const long double r = 2.0L * std::sqrt(7.0L) / 21.0L;
      return {std::sqrt(1.0L / 3.0L - r), std::sqrt(1.0L / 3.0L + r), 1.0L};
    }
    case 7: {
      const long double r = 2.0L / 11.0L * std::sqrt(5.0L / 3.0L);
      return {0.0L, std::sqrt(5.0L / 11.0L - r), std::sqrt(5.0L / 11.0L + r), 1.0L};
    }
  }
  return {};
}

}  // namespace

std::vector<std::pair<double, double>> rule_stations(const StationRule& rule, double l) {
  std::vector<std::pair<double, double>> st;
  if (rule.kind == StationRule::Kind::Concentrated) {
    st.emplace_back(rule.xi, rule.hinge_length);
  } else if (rule.points == 1) {
    st.emplace_back(0.5, (2.0 / 2.0) * l);
  } else {
    const auto n = static_cast<unsigned>(rule.points);
    std::vector<long double> xs;
    for (long double x : lobatto_half(n)) {
      xs.push_back(x);
      if (x != 0.0L) xs.push_back(-x);
    }
    for (long double x : xs) {
      const long double p = legendre(n - 1, x);
      const long double w = 2.0L / (static_cast<long double>(n) * (n - 1) * p * p);
      st.emplace_back(static_cast<double>((x + 1.0L) / 2.0L), static_cast<double>(w / 2.0L) * l);
    }
  }
  for (const auto& s : st)
    if (!std::isfinite(s.first)) vlx_base::panic("nodes are finite");
  std::stable_sort(st.begin(), st.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return st;
}

void accumulate_station_flex(Mat6& f, const Mat3& fs, double xi, double w) {
  // b(xi): row 0 -> col 0 (1); row 1 -> cols 2, 3 (xi - 1, xi); row 2 -> cols 4, 5 (xi - 1, xi).
  double b[3][6] = {};
  b[0][0] = 1.0;
  b[1][2] = xi - 1.0;
  b[1][3] = xi;
  b[2][4] = xi - 1.0;
  b[2][5] = xi;
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) {
      double s = 0.0;
      for (int a = 0; a < 3; ++a) {
        if (b[a][i] == 0.0) continue;
        for (int c = 0; c < 3; ++c) s += b[a][i] * fs[a * 3 + c] * b[c][j];
      }
      if (s != 0.0) f[i * 6 + j] += w * s;
    }
}

Mat12 local_stiffness_from_basic(const Mat6& kb, double l) {
  double g[6][12] = {};
  g[0][0] = -1.0;
  g[0][6] = 1.0;
  g[1][3] = -1.0;
  g[1][9] = 1.0;
  g[2][5] = 1.0;
  g[2][1] = 1.0 / l;
  g[2][7] = -1.0 / l;
  g[3][11] = 1.0;
  g[3][1] = 1.0 / l;
  g[3][7] = -1.0 / l;
  g[4][4] = 1.0;
  g[4][2] = -1.0 / l;
  g[4][8] = 1.0 / l;
  g[5][10] = 1.0;
  g[5][2] = -1.0 / l;
  g[5][8] = 1.0 / l;
  Mat12 k{};
  for (int a = 0; a < 12; ++a)
    for (int b = 0; b < 12; ++b) {
      double s = 0.0;
      for (int i = 0; i < 6; ++i) {
        if (g[i][a] == 0.0) continue;
        for (int j = 0; j < 6; ++j) s += g[i][a] * kb[i * 6 + j] * g[j][b];
      }
      k[a * 12 + b] = s;
    }
  return k;
}

R<FiberFrameElement> FiberFrameElement::create(double l, engine::Fibers fibers, engine::Laws laws,
                                               const StationRule& rule, double gj, std::optional<double> gasy,
                                               std::optional<double> gasz) {
  if (!positive(l)) return bad("l must be finite and > 0");
  if (!positive(gj)) return bad("gj must be finite and > 0");
  if (gasy && !positive(*gasy)) return bad("gasy must be finite and > 0 when given");
  if (gasz && !positive(*gasz)) return bad("gasz must be finite and > 0 when given");
  if (rule.kind == StationRule::Kind::Concentrated) {
    if (!(std::isfinite(rule.xi) && rule.xi >= 0.0 && rule.xi <= 1.0)) return bad("Concentrated xi must be in [0, 1]");
    if (!positive(rule.hinge_length)) return bad("Concentrated hinge_length must be finite and > 0");
  } else if (rule.points < 1 || rule.points > 7) {
    return bad("GaussLobatto points must be in 1..=7");
  }
  FiberFrameElement e;
  e.stations_ = rule_stations(rule, l);
  if (auto err = engine::validate_fibers(fibers, laws)) return section_err(*err);
  e.section_ = engine::section_constants(fibers, laws);
  const auto fs0 = small_lu::inv_via_lu<3>(flip(e.section_.k0));
  if (!fs0) {
    engine::FiberEngineError s;
    s.kind = engine::FiberEngineError::Kind::SingularSupTangent;
    return section_err(s);
  }
  e.fs0_ = *fs0;
  e.l_ = l;
  e.f0_[1 * 6 + 1] = l / gj;
  if (gasy)
    for (int i : {2, 3})
      for (int j : {2, 3}) e.f0_[i * 6 + j] = 1.0 / (*gasy * l);
  if (gasz)
    for (int i : {4, 5})
      for (int j : {4, 5}) e.f0_[i * 6 + j] = 1.0 / (*gasz * l);
  if (!small_lu::lu_pp<6>(e.flexibility_with(e.fs0_))) return singular();
  e.fibers_ = std::move(fibers);
  e.laws_ = std::move(laws);
  return e;
}

std::vector<double> FiberFrameElement::station_xis() const {
  std::vector<double> x;
  for (const auto& s : stations_) x.push_back(s.first);
  return x;
}

Mat6 FiberFrameElement::flexibility_with(const Mat3& fs) const {
  Mat6 f = f0_;
  for (const auto& [xi, w] : stations_) accumulate_station_flex(f, fs, xi, w);
  return f;
}

namespace {

struct Pass {
  Mat6 f{};
  Vec6 vq{};
  std::vector<engine::PlaneSolution> stations;
  double complementary = 0.0;  // the stations' complementary energy, weighted
};

}  // namespace

Mat3 FiberFrameElement::station_flexibility(const engine::Tangent& k) const {
  if (const auto fs = small_lu::inv_via_lu<3>(flip(k))) return *fs;
  // A tangent singular in one direction only (a steel section whose flanges
  // have all yielded keeps its web's stiffness in the other two): the
  // inverse with the upper tangent's share kept just large enough to invert,
  // very flexible in that direction and exact in the others.
  // A section yielded through (no fibre stiff any more) keeps the elastic
  // flexibility.
  if (!(k[0] > 1e-9 * section_.k0[0])) return fs0_;
  for (double mu = 1e-12; mu < 1e-2; mu *= 1e3) {
    engine::Tangent kr = k;
    for (size_t i = 0; i < 9; ++i) kr[i] += mu * section_.k0[i];
    if (const auto fs = small_lu::inv_via_lu<3>(flip(kr))) return *fs;
  }
  return fs0_;
}

R<FrameEval> FiberFrameElement::eval(const Vec6& v, const FrameEval* previous, const FrameEvalOptions& o) const {
  for (double x : v)
    if (!std::isfinite(x)) return bad("basic deformations must be finite");
  const auto& eo = o.element;
  if (eo.max_iterations < 1 || eo.max_backtracks < 1) return bad("max_iterations and max_backtracks must be >= 1");
  if (!positive(eo.tol_rel)) return bad("tol_rel must be finite and > 0");
  if (!positive(eo.eps_ref)) return bad("eps_ref must be finite and > 0");

  Vec6 s;
  s[0] = std::max(std::fabs(v[0]), l_ * eo.eps_ref);
  for (int i = 1; i < 6; ++i) s[i] = std::max(std::fabs(v[i]), eo.eps_ref);

  Vec6 q{};
  std::vector<engine::StrainPlane> warm;
  if (previous) {
    q = previous->q;
    for (const auto& st : previous->stations) warm.push_back(st.plane);
  }

  // Section pass at q; the engine's error is handed back as is.
  auto pass = [&](const Vec6& qq, Pass& out) -> std::optional<engine::FiberEngineError> {
    out.stations.clear();
    out.f = f0_;
    for (int i = 0; i < 6; ++i) {
      double a = 0.0;
      for (int j = 0; j < 6; ++j) a += f0_[i * 6 + j] * qq[j];
      out.vq[i] = a;
    }
    for (size_t j = 0; j < stations_.size(); ++j) {
      const auto [xi, w] = stations_[j];
      const double mz = -qq[2] * (1.0 - xi) + qq[3] * xi;
      const double my = -qq[4] * (1.0 - xi) + qq[5] * xi;
      std::optional<engine::StrainPlane> start;
      if (j < warm.size()) start = warm[j];
      const std::array<double, 3> target = {qq[0], -mz, my};
      // A station force no strain plane can carry fails at once, as the
      // section solve would after all its iterations.
      if (engine::beyond_capacity(section_, target, o.section)) {
        engine::FiberEngineError e;
        e.kind = engine::FiberEngineError::Kind::NotConverged;
        e.text = "section state determination";
        e.count = 0;
        return e;
      }
      auto r = engine::solve_resultants_prepared(fibers_, laws_, section_, target, start, o.section, kStallLimit);
      if (!r.ok()) return r.error();
      const engine::PlaneSolution& sol = r.value();
      const Mat3 fs = station_flexibility(sol.k);
      accumulate_station_flex(out.f, fs, xi, w);
      const double d[3] = {sol.plane.eps0, -sol.plane.theta_z, sol.plane.theta_y};
      out.vq[0] += w * d[0];
      out.vq[2] += w * ((xi - 1.0) * d[1]);
      out.vq[3] += w * (xi * d[1]);
      out.vq[4] += w * ((xi - 1.0) * d[2]);
      out.vq[5] += w * (xi * d[2]);
      // Complementary energy of the station: forces times deformations less
      // the strain energy (the sign convention cancels in the product).
      const double work = (sol.s.n * sol.plane.eps0 + sol.s.mz * sol.plane.theta_z) + sol.s.my * sol.plane.theta_y;
      out.complementary += w * (work - engine::strain_energy(fibers_, laws_, sol.plane));
      out.stations.push_back(sol);
    }
    return std::nullopt;
  };
  // The element's complementary potential at a pass: stationary where the
  // deformations of q meet v, and falling along every Newton step on q while
  // the flexibility is positive definite.
  auto potential = [&](const Vec6& qq, const Pass& p) {
    double base = 0.0, load = 0.0;
    for (int i = 0; i < 6; ++i) {
      double a = 0.0;
      for (int j = 0; j < 6; ++j) a += f0_[i * 6 + j] * qq[j];
      base += 0.5 * qq[i] * a;
      load += qq[i] * v[i];
    }
    return base + p.complementary - load;
  };
  auto error_of = [&](const Pass& p) {
    double e = 0.0;
    for (int i = 0; i < 6; ++i) e = std::max(e, std::fabs(v[i] - p.vq[i]) / s[i]);
    return e;
  };

  Pass cur;
  if (auto e = pass(q, cur)) return section_err(*e);
  double err = error_of(cur);
  uint64_t it = 0, since_best = 0;
  double best_err = err;
  while (err > eo.tol_rel) {
    if (it == eo.max_iterations) return not_converged(eo.max_iterations);
    const auto lu = small_lu::lu_pp<6>(cur.f);
    if (!lu) return singular();
    small_lu::Vec<6> rhs;
    for (int i = 0; i < 6; ++i) rhs[i] = v[i] - cur.vq[i];
    const auto dq = small_lu::lu_solve<6>(*lu, rhs);
    // Near the plastic moment a station's curvature moves a lot for a force
    // change at the rounding of the section solve, so the deformations can
    // miss by more than the tolerance while the forces are settled: a force
    // correction within the forces' rounding through the section solves
    // (whose tolerance is the element's) ends the iteration.
    double q_scale = 0.0, dq_max = 0.0;
    for (int i = 0; i < 6; ++i) {
      q_scale = std::max(q_scale, std::fabs(q[i]));
      dq_max = std::max(dq_max, std::fabs(dq[i]));
    }
    if (q_scale > 0.0 && dq_max <= kForceSettled * eo.tol_rel * q_scale) break;
    warm.clear();
    for (const auto& st : cur.stations) warm.push_back(st.plane);
    double step = 1.0;
    bool accepted = false;
    // The slope of the potential along dq: minus the deformation misfit
    // weighed by the flexibility's inverse.
    double slope = 0.0;
    for (int i = 0; i < 6; ++i) slope -= rhs[i] * dq[i];
    const double pi = potential(q, cur);
    uint64_t beyond = 0;
    for (uint64_t b = 0; b < eo.max_backtracks; ++b) {
      Vec6 qt;
      for (int i = 0; i < 6; ++i) qt[i] = q[i] + step * dq[i];
      Pass trial;
      if (auto e = pass(qt, trial)) {
        if (e->kind != engine::FiberEngineError::Kind::NotConverged) return section_err(*e);
        // Forces beyond a section's capacity however short the step: the
        // deformations ask for more than the sections can give.
        if (++beyond == kBeyondTrials) break;
      } else {
        const double et = error_of(trial);
        // A step whose misfit does not fall is still taken when it lowers
        // the potential enough (near a section's capacity the misfit of a
        // good step can rise).
        const bool downhill = slope < 0.0 && potential(qt, trial) <= pi + 1e-4 * step * slope;
        if (et < err || et <= eo.tol_rel || downhill) {
          q = qt;
          cur = std::move(trial);
          err = et;
          accepted = true;
          break;
        }
      }
      step *= 0.5;
    }
    if (!accepted) return not_converged(it + 1);
    ++it;
    // Steps taken for the potential alone approach a basic deformation the
    // sections cannot follow (beyond collapse) without end: give up once
    // that many in a row brought the misfit no new low.
    if (err < best_err) {
      best_err = err;
      since_best = 0;
    } else if (++since_best >= kElementStall) {
      return not_converged(it);
    }
  }
  const auto k = small_lu::inv_via_lu<6>(cur.f);
  if (!k) return singular();
  FrameEval out;
  out.stations = std::move(cur.stations);
  out.q = q;
  out.k = *k;
  out.iterations = it;
  return out;
}

}  // namespace vlx_fiber::frame
