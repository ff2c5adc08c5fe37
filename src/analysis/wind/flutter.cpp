// Flutter: aeroelastic modal matrices, per-mode branch tracking and the
// speed sweep.
#include "analysis/wind/flutter.hpp"

#include <Eigen/Eigenvalues>
#include <Eigen/QR>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>

#include "assembly/dof_map.hpp"
#include "analysis/wind/bar_geometry.hpp"
#include "analysis/wind/vertical.hpp"
#include "elements/local_frame.hpp"
#include "model/bar_axes.hpp"
#include "model/validate.hpp"
#include "pool/pool.hpp"
#include "text/format.hpp"

namespace vlx_analysis::wind {

using K = WindError::Kind;
using cplx = std::complex<double>;
using vlx_base::Err;
using vlx_text::format;

namespace {

// The stations' self-excited forces summed once per group of stations that
// share a speed, a width and an air density (a whole deck, mostly): the
// derivatives are then evaluated once per group and trial frequency, and the
// modal sums over the stations, which do not depend on the frequency, are
// not formed again at every one.  hh[j n + i] = sum L h_j h_i, ha = sum L h_j
// a_i, ah = sum L a_j h_i, aa = sum L a_j a_i.
struct FlutterGroup {
  double u = 0.0, b = 0.0, rho = 0.0;
  std::vector<double> hh, ha, ah, aa;
};

std::vector<FlutterGroup> flutter_groups(const std::vector<FlutterStation>& stations, size_t n) {
  std::vector<FlutterGroup> out;
  for (const auto& s : stations) {
    FlutterGroup* g = nullptr;
    for (auto& x : out)
      if (x.u == s.u && x.b == s.b && x.rho == s.rho) g = &x;
    if (!g) {
      out.push_back(FlutterGroup{s.u, s.b, s.rho, std::vector<double>(n * n, 0.0), std::vector<double>(n * n, 0.0),
                                 std::vector<double>(n * n, 0.0), std::vector<double>(n * n, 0.0)});
      g = &out.back();
    }
    const double w = s.length;
    for (size_t j = 0; j < n; ++j) {
      const double hj = w * s.heave[j], aj = w * s.twist[j];
      if (hj == 0.0 && aj == 0.0) continue;
      for (size_t i = 0; i < n; ++i) {
        g->hh[j * n + i] += hj * s.heave[i];
        g->ha[j * n + i] += hj * s.twist[i];
        g->ah[j * n + i] += aj * s.heave[i];
        g->aa[j * n + i] += aj * s.twist[i];
      }
    }
  }
  return out;
}

// The aeroelastic modal stiffness and damping at trial normalized frequency
// omega_hat; a group whose reduced frequency is not finite and > 0 adds
// nothing.
FlutterMatrices totals(const std::vector<FlutterGroup>& groups, const AeroDerivatives& derivs,
                       const std::vector<double>& omega_hat_modes, double zeta, double omega_max, double omega_hat,
                       size_t n) {
  FlutterMatrices m{std::vector<double>(n * n, 0.0), std::vector<double>(n * n, 0.0)};
  for (size_t i = 0; i < n; ++i) {
    m.k[i * n + i] = omega_hat_modes[i] * omega_hat_modes[i];
    m.c[i * n + i] = 2.0 * zeta * omega_hat_modes[i];
  }
  const double omega = omega_max * omega_hat;
  const double c_c = -0.5 * omega_hat, c_k = -0.5 * (omega_hat * omega_hat);
  for (const auto& g : groups) {
    const double kr = omega * g.b / g.u;
    if (!finite_pos(kr)) continue;
    const Derivatives d = derivs.eval(kr);
    const double h1 = d[0], h2 = d[1], h3 = d[2], h4 = d[3], a1 = d[4], a2 = d[5], a3 = d[6], a4 = d[7];
    const double B = g.b, B2 = B * B, B3 = B2 * B, B4 = B3 * B;
    const double cc = c_c * g.rho, ck = c_k * g.rho;
    const double ch = cc * h1 * B2, cha = cc * h2 * B3, cah = cc * a1 * B3, ca = cc * a2 * B4;
    const double kh = ck * h4 * B2, kha = ck * h3 * B3, kah = ck * a4 * B3, ka = ck * a3 * B4;
    for (size_t e = 0; e < n * n; ++e) {
      m.c[e] += ch * g.hh[e] + cha * g.ha[e] + cah * g.ah[e] + ca * g.aa[e];
      m.k[e] += kh * g.hh[e] + kha * g.ha[e] + kah * g.ah[e] + ka * g.aa[e];
    }
  }
  return m;
}

std::vector<FlutterGroup> at_speed(const std::vector<FlutterGroup>& groups, double u) {
  std::vector<FlutterGroup> out;
  for (const auto& g : groups) {
    FlutterGroup* into = nullptr;
    for (auto& x : out)
      if (x.b == g.b && x.rho == g.rho) into = &x;
    if (!into) {
      out.push_back(g);
      out.back().u = u;
      continue;
    }
    for (size_t e = 0; e < g.hh.size(); ++e) {
      into->hh[e] += g.hh[e];
      into->ha[e] += g.ha[e];
      into->ah[e] += g.ah[e];
      into->aa[e] += g.aa[e];
    }
  }
  return out;
}

}  // namespace

namespace {

// Eigenvalues of A = [[0, I], [-K, -C]] and the modal parts q (the first n
// entries) of their eigenvectors, one column per root.
struct EigenPairs {
  std::vector<cplx> roots;
  Eigen::MatrixXcd shapes;
  bool ok = false;
};

EigenPairs eigen_pairs(const FlutterMatrices& m, size_t n) {
  const auto ni = static_cast<Eigen::Index>(n);
  Eigen::MatrixXd a = Eigen::MatrixXd::Zero(2 * ni, 2 * ni);
  for (Eigen::Index r = 0; r < ni; ++r) {
    a(r, ni + r) = 1.0;
    for (Eigen::Index c = 0; c < ni; ++c) {
      a(ni + r, c) = -m.k[static_cast<size_t>(r * ni + c)];
      a(ni + r, ni + c) = -m.c[static_cast<size_t>(r * ni + c)];
    }
  }
  EigenPairs out;
  if (!a.allFinite()) return out;
  Eigen::EigenSolver<Eigen::MatrixXd> es(a, true);
  if (es.info() != Eigen::Success) return out;
  out.roots.assign(es.eigenvalues().data(), es.eigenvalues().data() + 2 * ni);
  out.shapes = es.eigenvectors().topRows(ni);
  out.ok = true;
  return out;
}

// A root of the upper half-plane oscillates when its frequency stands clear
// of rounding.  A real root comes out of the eigen-solver or of Newton's
// steps in complex arithmetic with an imaginary part of the rounding's size
// (some 1e-16 of its modulus times its condition; a double real root, where
// a pair meets on the real axis, splits by the square root of that, some
// 1e-8), and such a root does not oscillate: its damping ratio is +-1 to
// within 5e-13 below this bound, its motion grows or decays by e^(2 pi 1e6)
// in one period.  Counted as oscillating, a real root with a positive real
// part passed for flutter at a frequency of 3e-18 Hz.
constexpr double kRealRootFrequency = 1e-6;

bool oscillates(cplx r) { return r.imag() > kRealRootFrequency * std::abs(r); }

// Modal assurance of a candidate shape against the branch's shape.
double assurance(const Eigen::VectorXcd& q, const std::vector<cplx>& ref) {
  cplx dot(0.0, 0.0);
  double nq = 0.0, nr = 0.0;
  for (Eigen::Index i = 0; i < q.size(); ++i) {
    dot += std::conj(q(i)) * ref[static_cast<size_t>(i)];
    nq += std::norm(q(i));
    nr += std::norm(ref[static_cast<size_t>(i)]);
  }
  return nq > 0.0 && nr > 0.0 ? std::norm(dot) / (nq * nr) : 0.0;
}

}  // namespace

std::vector<FlutterBranch> still_air_branches(const std::vector<double>& omega_hat_modes) {
  const size_t n = omega_hat_modes.size();
  std::vector<FlutterBranch> out(n);
  for (size_t m = 0; m < n; ++m) {
    out[m].im = omega_hat_modes[m];
    out[m].zeta = 0.0;
    out[m].shape.assign(n, cplx(0.0, 0.0));
    out[m].shape[m] = 1.0;
  }
  return out;
}

namespace {

// Halvings of one step at most, when no landing is sure.
constexpr int kMaxHalvings = 8;

// Two roots `apart` from each other, of modulus about `mod`, are copies of
// one repeated root.  One measure serves the shapes, the rivals of a landing
// and the count of branches on a root, so that roots nearly repeated (twin
// decks a little different) are either copies everywhere or apart
// everywhere.
bool same_root(double apart, double mod) { return apart <= 1e-8 * mod; }

// The copies of oscillating root i (itself first) and, when it has several,
// an orthonormal basis of their shapes.
struct RootSpace {
  std::vector<Eigen::Index> copies;
  Eigen::MatrixXcd basis;
};

RootSpace root_space(const EigenPairs& e, size_t i) {
  RootSpace out;
  out.copies.push_back(static_cast<Eigen::Index>(i));
  const double mod = std::abs(e.roots[i]);
  for (size_t j = 0; j < e.roots.size(); ++j)
    if (j != i && oscillates(e.roots[j]) && same_root(std::abs(e.roots[j] - e.roots[i]), mod))
      out.copies.push_back(static_cast<Eigen::Index>(j));
  if (out.copies.size() < 2) return out;
  const Eigen::Index n = e.shapes.rows();
  Eigen::MatrixXcd span(n, static_cast<Eigen::Index>(out.copies.size()));
  for (size_t k = 0; k < out.copies.size(); ++k) span.col(static_cast<Eigen::Index>(k)) = e.shapes.col(out.copies[k]);
  out.basis = Eigen::HouseholderQR<Eigen::MatrixXcd>(span).householderQ() *
              Eigen::MatrixXcd::Identity(n, std::min(n, span.cols()));
  return out;
}

Eigen::VectorXcd as_vector(const std::vector<cplx>& v) {
  return Eigen::Map<const Eigen::VectorXcd>(v.data(), static_cast<Eigen::Index>(v.size()));
}

// The assurance of oscillating root i against the branch's shape.  A
// repeated root has a space of shapes, of which the solver returns an
// arbitrary basis (twin decks: either deck alone, or any mix of the two):
// the branch's shape is measured against that whole space, the same for
// every copy.
double root_assurance(const EigenPairs& e, size_t i, const std::vector<cplx>& ref) {
  const RootSpace s = root_space(e, i);
  if (s.copies.size() < 2) return assurance(e.shapes.col(static_cast<Eigen::Index>(i)), ref);
  const Eigen::VectorXcd r = as_vector(ref);
  const double nr = r.squaredNorm();
  return nr > 0.0 ? std::min(1.0, (s.basis.adjoint() * r).squaredNorm() / nr) : 0.0;
}

// The shape a branch takes on landing on root i: the root's own shape, or,
// on a repeated root, the member of its space nearest the branch's shape.
// The solver's basis there is arbitrary: taking one of its vectors would
// make a branch of one deck (of twin decks) a mix of both, which no later
// speed, where a small difference between the decks parts their roots,
// could tell from either.
std::vector<cplx> landed_shape(const EigenPairs& e, size_t i, const std::vector<cplx>& ref) {
  const Eigen::Index n = e.shapes.rows();
  const RootSpace s = root_space(e, i);
  Eigen::VectorXcd q = e.shapes.col(static_cast<Eigen::Index>(i));
  if (s.copies.size() >= 2) {
    const Eigen::VectorXcd p = s.basis * (s.basis.adjoint() * as_vector(ref));
    if (p.squaredNorm() > 0.0) q = p / p.norm();
  }
  return std::vector<cplx>(q.data(), q.data() + n);
}

// The oscillating root whose shape is most alike `shape` (-1 if none).
Eigen::Index most_alike(const EigenPairs& e, const std::vector<cplx>& shape) {
  Eigen::Index out = -1;
  double top = -1.0;
  for (size_t i = 0; i < e.roots.size(); ++i) {
    if (!oscillates(e.roots[i])) continue;
    const double a = assurance(e.shapes.col(static_cast<Eigen::Index>(i)), shape);
    if (a > top) top = a, out = static_cast<Eigen::Index>(i);
  }
  return out;
}

// The root of q'' + C q' + K q = 0 next to (lambda, q), by Newton's method on
// (lambda^2 + lambda C + K) q = 0 with q's component along its start held:
// a step costs one factorization of size n + 1 where the whole spectrum
// costs the eigenproblem of size 2n.  False when it does not settle.
bool refine_root(const FlutterMatrices& m, size_t n, cplx& lambda, Eigen::VectorXcd& q) {
  const auto ni = static_cast<Eigen::Index>(n);
  using RowMajor = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
  const Eigen::MatrixXd kk = Eigen::Map<const RowMajor>(m.k.data(), ni, ni);
  const Eigen::MatrixXd cc = Eigen::Map<const RowMajor>(m.c.data(), ni, ni);
  if (!kk.allFinite() || !cc.allFinite() || !(q.squaredNorm() > 0.0)) return false;
  const Eigen::VectorXcd c0 = q / q.squaredNorm();
  Eigen::MatrixXcd j(ni + 1, ni + 1);
  Eigen::VectorXcd rhs(ni + 1);
  for (int it = 0; it < 30; ++it) {
    Eigen::MatrixXcd t = lambda * cc.cast<cplx>() + kk.cast<cplx>();
    t.diagonal().array() += lambda * lambda;
    Eigen::MatrixXcd dt = cc.cast<cplx>();
    dt.diagonal().array() += 2.0 * lambda;
    j.topLeftCorner(ni, ni) = t;
    j.topRightCorner(ni, 1) = dt * q;
    j.bottomLeftCorner(1, ni) = c0.adjoint();
    j(ni, ni) = 0.0;
    rhs.head(ni) = -(t * q);
    rhs(ni) = 1.0 - c0.dot(q);
    const Eigen::VectorXcd d = j.partialPivLu().solve(rhs);
    if (!d.allFinite()) return false;
    q += d.head(ni);
    lambda += d(ni);
    if (std::abs(d(ni)) <= 1e-14 * std::abs(lambda) && d.head(ni).norm() <= 1e-12 * q.norm()) return true;
  }
  return false;
}

// The p-k iteration's frequency: the fixed point of w -> the root's
// frequency at w.  The plain iteration closes on it by a constant factor per
// pass, a secant through the last two passes in a few.  A secant step that
// leaves the neighbourhood of the plain one is not taken.
struct FrequencyFixedPoint {
  double w;
  double last_w = 0.0, last_miss = 0.0;

  // Takes the root's frequency w_new at the current w: true (and w set to
  // it) once it has stopped moving, else w moved on to the next trial.
  bool settled(double w_new, int pass) {
    if (std::fabs(w_new - w) <= 1e-11 * (std::fabs(w) + 1.0)) {
      w = w_new;
      return true;
    }
    const double miss = w_new - w;
    double next = w_new;
    if (pass > 0 && miss != last_miss) {
      const double sec = w - miss * (w - last_w) / (miss - last_miss);
      if (std::isfinite(sec) && sec > 0.0 && std::fabs(sec - w_new) <= 4.0 * std::fabs(miss)) next = sec;
    }
    last_w = w;
    last_miss = miss;
    w = next;
    return false;
  }
};

// Where a p-k iteration from a branch lands at one speed, and whether that
// root is the branch's beyond doubt.
struct Landing {
  FlutterBranch branch;
  bool sure = false;
  bool lost = false;  // no oscillating root left to land on
};

// The p-k iteration of a branch at the stations' speed: the self-excited
// forces are formed at the current frequency, the oscillating root whose
// modal shape matches the branch's best is taken, and its imaginary part
// becomes the next frequency until it stops moving (at most 60 passes).
// The landing is sure when each other root, real roots included, is ruled
// out by its shape or by its distance.  The copies of a repeated root (twin
// decks) are one root: the branch keeps the member of their space nearest
// its shape, but being repeated says nothing of whether the branch came from
// there, so they are neither rivals nor a proof.  With `taken`, the root
// whose shape is most alike it (with its copies) is another branch's and
// left out.
Landing land(const std::vector<FlutterGroup>& stations, const AeroDerivatives& derivs,
             const std::vector<double>& omega_hat_modes, double zeta, double omega_max, const FlutterBranch& from,
             size_t n, const std::vector<cplx>* taken = nullptr) {
  Landing out;
  out.branch = from;
  FrequencyFixedPoint fs{from.im};
  double& w = fs.w;
  EigenPairs e;
  Eigen::Index best = -1;
  std::vector<double> mac;
  bool converged = false;
  // Once the first pass has picked a simple root, the later passes follow
  // that root alone (refine_root); the others, the branch's rivals, are
  // those of the first pass.  A repeated root, or a step that does not
  // settle, keeps the whole spectrum at every pass.
  bool local = false;
  cplx lam;
  Eigen::VectorXcd qv;
  for (int pass = 0; pass < 60; ++pass) {
    const FlutterMatrices mats = totals(stations, derivs, omega_hat_modes, zeta, omega_max, w, n);
    double w_new = 0.0;
    if (local) {
      cplx l2 = lam;
      Eigen::VectorXcd q2 = qv;
      if (refine_root(mats, n, l2, q2) && oscillates(l2)) {
        lam = l2;
        qv = q2;
        w_new = lam.imag();
      } else {
        local = false;
      }
    }
    if (!local) {
      e = eigen_pairs(mats, n);
      if (!e.ok) {
        out.branch.re = out.branch.im = out.branch.zeta = std::numeric_limits<double>::quiet_NaN();
        out.sure = true;
        return out;
      }
      best = -1;
      mac.assign(e.roots.size(), -1.0);
      const Eigen::Index skip = taken ? most_alike(e, *taken) : -1;
      const cplx skipped = skip < 0 ? cplx(0.0, -1.0) : e.roots[static_cast<size_t>(skip)];
      for (Eigen::Index i = 0; i < static_cast<Eigen::Index>(e.roots.size()); ++i) {
        const cplx c = e.roots[static_cast<size_t>(i)];
        if (!oscillates(c) || (skip >= 0 && same_root(std::abs(c - skipped), std::abs(skipped)))) continue;
        mac[static_cast<size_t>(i)] = root_assurance(e, static_cast<size_t>(i), from.shape);
        if (best < 0 || mac[static_cast<size_t>(i)] > mac[static_cast<size_t>(best)]) best = i;
      }
      if (best < 0) break;
      // Copies measure alike against the branch; where the solver tells them
      // apart (roots nearly repeated), the one whose own shape is most alike.
      const Eigen::Index top = best;
      const cplx rt = e.roots[static_cast<size_t>(top)];
      double own = assurance(e.shapes.col(top), from.shape);
      for (Eigen::Index i = 0; i < static_cast<Eigen::Index>(e.roots.size()); ++i) {
        const cplx c = e.roots[static_cast<size_t>(i)];
        if (i == top || mac[static_cast<size_t>(i)] < 0.0 || !same_root(std::abs(c - rt), std::abs(rt))) continue;
        const double a = assurance(e.shapes.col(i), from.shape);
        if (a > own) own = a, best = i;
      }
      w_new = e.roots[static_cast<size_t>(best)].imag();
      if (pass == 0 && !taken && root_space(e, static_cast<size_t>(best)).copies.size() < 2) {
        local = true;
        lam = e.roots[static_cast<size_t>(best)];
        qv = e.shapes.col(best);
      }
    }
    converged = fs.settled(w_new, pass);
    if (converged) break;
  }
  if (best < 0) {
    out.lost = true;
    return out;
  }
  const cplx r = local ? lam : e.roots[static_cast<size_t>(best)];
  out.branch.re = r.real();
  out.branch.im = r.imag();
  out.branch.shape = local ? std::vector<cplx>(qv.data(), qv.data() + qv.size())
                           : landed_shape(e, static_cast<size_t>(best), from.shape);
  if (local) mac[static_cast<size_t>(best)] = assurance(qv, from.shape);
  const double mod = std::abs(r);
  out.branch.zeta = mod == 0.0 ? 1.0 : -r.real() / mod;
  out.branch.copies = local ? 1 : 0;
  for (size_t i = 0; i < e.roots.size(); ++i)
    if ((!local || static_cast<Eigen::Index>(i) != best) && oscillates(e.roots[i]) &&
        same_root(std::abs(e.roots[i] - r), mod))
      ++out.branch.copies;
  // Every other root must be ruled out as the branch's continuation, by its
  // shape (unlike the branch's, which the root landed on matches) or by its
  // distance (much farther from the branch's last root than the landing).
  // Either alone will do for a root: the twin of a pair of nearly repeated
  // roots is near but of another shape, a root of a similar shape may lie
  // far off.
  const double moved = std::abs(r - cplx(from.re, from.im));
  const bool matches = mac[static_cast<size_t>(best)] >= 0.95;
  bool ruled_out = true;
  for (size_t i = 0; i < e.roots.size() && ruled_out; ++i) {
    // Real roots are rivals too: where the branch stops oscillating its own
    // root is one of them, and an oscillating root that merely looks like it
    // must not pass for its continuation.
    if (static_cast<Eigen::Index>(i) == best || e.roots[i].imag() < 0.0) continue;
    const double apart = std::abs(e.roots[i] - r);
    if (same_root(apart, mod) || moved <= 0.3 * apart) continue;
    const double alike = oscillates(e.roots[i]) ? mac[i] : root_assurance(e, i, from.shape);
    ruled_out = matches && alike <= 0.5;
  }
  out.sure = converged && ruled_out;
  return out;
}

// One branch from speed ua to ub, the step halved (at most kMaxHalvings
// deep) until every landing is sure.  A branch that cannot be followed where
// it has no oscillating root left, or is damped at half critical or more, has
// stopped oscillating: it is overdamped, stable, and followed no further.
FlutterBranch follow_one(const std::vector<FlutterGroup>& stations, const AeroDerivatives& derivs,
                         const std::vector<double>& omega_hat_modes, double zeta, double omega_max,
                         const FlutterBranch& from, double ua, double ub, size_t n, int depth) {
  if (!from.oscillating) return from;
  const Landing l = land(at_speed(stations, ub), derivs, omega_hat_modes, zeta, omega_max, from, n);
  if (l.sure) return l.branch;
  const double mid = 0.5 * (ua + ub);
  if (depth >= kMaxHalvings || !(ua < mid && mid < ub)) {
    if (l.lost || from.zeta >= 0.5) {
      FlutterBranch settled = from;
      settled.oscillating = false;
      return settled;
    }
    return l.branch;
  }
  const FlutterBranch half =
      follow_one(stations, derivs, omega_hat_modes, zeta, omega_max, from, ua, mid, n, depth + 1);
  return follow_one(stations, derivs, omega_hat_modes, zeta, omega_max, half, mid, ub, n, depth + 1);
}

// A landing made by following the branch's own root alone from where it
// stood at the last speed (refine_root at every pass, the first included),
// without the whole spectrum; whether it is the branch's beyond doubt is
// judged against the other branches' landings (quick_sure).
struct QuickLanding {
  FlutterBranch branch;
  double alike = 0.0;  // assurance of its shape against the branch's last
  bool ok = false;     // settled on an oscillating root
};

QuickLanding quick_land(const std::vector<FlutterGroup>& stations, const AeroDerivatives& derivs,
                        const std::vector<double>& omega_hat_modes, double zeta, double omega_max,
                        const FlutterBranch& from, size_t n) {
  QuickLanding out;
  if (!(std::fabs(from.zeta) < 0.5)) return out;
  // A repeated root has no single shape to follow: its copies need the
  // whole spectrum.
  if (!from.oscillating || from.copies != 1) return out;
  cplx lam(from.re, from.im);
  Eigen::VectorXcd q = as_vector(from.shape);
  FrequencyFixedPoint fs{from.im};
  bool converged = false;
  for (int pass = 0; pass < 60 && !converged; ++pass) {
    const FlutterMatrices mats = totals(stations, derivs, omega_hat_modes, zeta, omega_max, fs.w, n);
    if (!refine_root(mats, n, lam, q) || !oscillates(lam)) return out;
    converged = fs.settled(lam.imag(), pass);
  }
  if (!converged) return out;
  // Near the real axis (damped at half critical or more, either way) the
  // root may be about to stop oscillating: the whole spectrum tells.
  if (!(std::fabs(lam.real()) < 0.5 * std::abs(lam))) return out;
  out.branch = from;
  out.branch.re = lam.real();
  out.branch.im = lam.imag();
  out.branch.shape.assign(q.data(), q.data() + q.size());
  const double mod = std::abs(lam);
  out.branch.zeta = mod == 0.0 ? 1.0 : -lam.real() / mod;
  out.branch.copies = 1;
  out.alike = assurance(q, from.shape);
  out.ok = true;
  return out;
}

// The distance of root r from the roots damped at half critical or more,
// the sector of the plane within 60 degrees of the negative real axis.
double from_overdamped(cplx r) {
  const double x = r.real(), y = std::fabs(r.imag());
  if (!(-x < 0.5 * std::abs(r))) return 0.0;
  // Along the sector's edge, the unit vector (-1/2, sqrt(3)/2).
  const double c = std::sqrt(3.0) / 2.0;
  return -0.5 * x + c * y <= 0.0 ? std::abs(r) : std::fabs(c * x + 0.5 * y);
}

// Another oscillating branch stood within 1e-5 of branch m's root (twin
// decks nearly alike): its landing would be left in doubt (quick_sure), so
// it is not tried.
bool nearly_repeated(const std::vector<FlutterBranch>& b, size_t m) {
  const cplx r(b[m].re, b[m].im);
  for (size_t j = 0; j < b.size(); ++j)
    if (j != m && b[j].oscillating && std::abs(cplx(b[j].re, b[j].im) - r) <= 1e-5 * std::abs(r)) return true;
  return false;
}

// Which quick landings are their branches' beyond doubt.  The other roots
// are taken as the other branches' roots at this speed (`rivals`: their
// quick landings, their landings on the whole spectrum, or where they stood
// when they are not followed), each at its own frequency rather than at this
// branch's: the landing's rule is applied with half its margins (a rival
// ruled out by distance at less than 0.15 of its distance from the landing,
// by shape at an assurance of 0.25 at most).  A rival within 1e-5 of the
// landing (twin decks nearly alike), or of a shape at least as alike as the
// landing's, leaves the branch to the whole spectrum.  The branches no
// longer followed stand damped at half critical or more, where they were
// left.
std::vector<char> quick_sure(const std::vector<QuickLanding>& quick, const std::vector<FlutterBranch>& rivals,
                             const std::vector<FlutterBranch>& from, const std::vector<char>& which) {
  const size_t n = from.size();
  std::vector<char> out(n, 0);
  vlx_pool::parallel_for(n, [&](size_t m) {
    const QuickLanding& l = quick[m];
    if (!which[m] || !l.ok || !(l.alike >= 0.95)) return;
    const cplx r(l.branch.re, l.branch.im);
    const double mod = std::abs(r), moved = std::abs(r - cplx(from[m].re, from[m].im));
    for (size_t j = 0; j < n; ++j) {
      if (j == m) continue;
      if (!rivals[j].oscillating) {
        if (!(moved <= 0.15 * from_overdamped(r))) return;
        continue;
      }
      const cplx rj(rivals[j].re, rivals[j].im);
      const double apart = std::abs(rj - r);
      if (!std::isfinite(apart) || apart <= 1e-5 * mod) return;
      const double alike = assurance(as_vector(rivals[j].shape), from[m].shape);
      if (!(alike < l.alike)) return;
      if (moved <= 0.15 * apart) continue;
      if (!(alike <= 0.25)) return;
    }
    out[m] = 1;
  });
  return out;
}

}  // namespace

namespace {

// The flagged branches that stand on one root in greater number than the
// root has copies, in groups: one of each group took another's root, leaving
// that one untracked (the copies of a repeated root, twin decks, are shared
// by right, one branch each).
std::vector<std::vector<size_t>> crowded(const std::vector<FlutterBranch>& b, const std::vector<char>& which) {
  std::vector<std::vector<size_t>> out;
  std::vector<char> seen(b.size(), 0);
  for (size_t i = 0; i < b.size(); ++i) {
    if (!which[i] || !b[i].oscillating || seen[i]) continue;
    const cplx ri(b[i].re, b[i].im);
    std::vector<size_t> group{i};
    for (size_t j = i + 1; j < b.size(); ++j)
      if (which[j] && b[j].oscillating && !seen[j] && same_root(std::abs(cplx(b[j].re, b[j].im) - ri), std::abs(ri)))
        group.push_back(j), seen[j] = 1;
    if (group.size() > b[i].copies) out.push_back(std::move(group));
  }
  return out;
}

// A crowded root at the finest step, where no shorter step parts the
// branches (two roots that meet, or modes of one frequency that the wind
// couples, whose still-air shapes are any mix of the split roots' shapes):
// the branches most alike the root keep it, as many as it has copies, and
// the others land again with it taken.
void share_root(const std::vector<FlutterGroup>& stations, const AeroDerivatives& derivs,
                const std::vector<double>& omega_hat_modes, double zeta, double omega_max,
                const std::vector<FlutterBranch>& from, double ub, const std::vector<size_t>& group,
                std::vector<FlutterBranch>& out) {
  const size_t n = from.size();
  std::vector<size_t> order = group;
  std::vector<double> alike(n, 0.0);
  for (size_t m : group) {
    Eigen::VectorXcd q(static_cast<Eigen::Index>(n));
    for (size_t k = 0; k < n; ++k) q(static_cast<Eigen::Index>(k)) = out[m].shape[k];
    alike[m] = assurance(q, from[m].shape);
  }
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return alike[a] > alike[b]; });
  const std::vector<cplx> kept = out[order[0]].shape;
  for (size_t k = out[order[0]].copies; k < order.size(); ++k) {
    const size_t m = order[k];
    const Landing l = land(at_speed(stations, ub), derivs, omega_hat_modes, zeta, omega_max, from[m], n, &kept);
    out[m] = l.branch;
    if (l.lost) out[m] = from[m], out[m].oscillating = false;
  }
}

// The branches flagged in `which` from ua to ub, a step already halved
// `depth` times.  Where more of them stand on one root than it has copies, a
// step too long let one lose its own root: those are followed again in two
// halves of the step.  The halvings of a step, for a crowded root or an
// unsure landing, share one budget of kMaxHalvings, so that where no step
// parts the branches the work stays bounded; there the root is shared out.
std::vector<FlutterBranch> follow_set(const std::vector<FlutterGroup>& stations, const AeroDerivatives& derivs,
                                      const std::vector<double>& omega_hat_modes, double zeta, double omega_max,
                                      const std::vector<FlutterBranch>& from, double ua, double ub,
                                      const std::vector<char>& which, int depth, bool still_others = false) {
  const size_t n = from.size();
  std::vector<FlutterBranch> out = from;
  // Each branch first follows its own root alone; those that cannot, and
  // then those whose landing the others' roots leave in doubt, take the
  // whole spectrum.  The branches not followed serve as the others' roots
  // only where they stand still (`still_others`).
  bool quick_ok = true;
  for (size_t m = 0; m < n; ++m) quick_ok = quick_ok && (which[m] || still_others || !from[m].oscillating);
  const std::vector<FlutterGroup> at_ub = at_speed(stations, ub);
  std::vector<QuickLanding> quick(n);
  if (quick_ok)
    vlx_pool::parallel_for(n, [&](size_t m) {
      if (which[m] && !nearly_repeated(from, m))
        quick[m] = quick_land(at_ub, derivs, omega_hat_modes, zeta, omega_max, from[m], n);
    });
  vlx_pool::parallel_for(n, [&](size_t m) {
    if (which[m] && !quick[m].ok)
      out[m] = follow_one(stations, derivs, omega_hat_modes, zeta, omega_max, from[m], ua, ub, n, depth);
  });
  if (quick_ok) {
    std::vector<FlutterBranch> rivals = out;
    for (size_t m = 0; m < n; ++m)
      if (quick[m].ok) rivals[m] = quick[m].branch;
    const std::vector<char> sure = quick_sure(quick, rivals, from, which);
    vlx_pool::parallel_for(n, [&](size_t m) {
      if (!quick[m].ok) return;
      out[m] = sure[m] ? quick[m].branch
                       : follow_one(stations, derivs, omega_hat_modes, zeta, omega_max, from[m], ua, ub, n, depth);
    });
  }
  const std::vector<std::vector<size_t>> groups = crowded(out, which);
  if (groups.empty()) return out;
  const double mid = 0.5 * (ua + ub);
  if (depth >= kMaxHalvings || !(ua < mid && mid < ub)) {
    for (const auto& g : groups) share_root(stations, derivs, omega_hat_modes, zeta, omega_max, from, ub, g, out);
    return out;
  }
  std::vector<char> again(n, 0);
  for (const auto& g : groups)
    for (size_t m : g) again[m] = 1;
  const std::vector<FlutterBranch> half =
      follow_set(stations, derivs, omega_hat_modes, zeta, omega_max, from, ua, mid, again, depth + 1);
  const std::vector<FlutterBranch> whole =
      follow_set(stations, derivs, omega_hat_modes, zeta, omega_max, half, mid, ub, again, depth + 1);
  for (size_t m = 0; m < n; ++m)
    if (again[m]) out[m] = whole[m];
  return out;
}

}  // namespace

std::vector<FlutterBranch> follow_branches(const std::vector<FlutterStation>& stations, const AeroDerivatives& derivs,
                                           const std::vector<double>& omega_hat_modes, double zeta, double omega_max,
                                           const std::vector<FlutterBranch>& from, double u_from, double u,
                                           const std::vector<char>* which) {
  const std::vector<char> all(from.size(), 1);
  return follow_set(flutter_groups(stations, from.size()), derivs, omega_hat_modes, zeta, omega_max, from, u_from, u, which ? *which : all, 0);
}

namespace {

WindError untagged_error(K k, std::string t) { return WindError::with_text(k, std::move(t)); }

// The texts several wind analyses share, worded for flutter.
WindError flutter_error(K k, std::string t) {
  WindError e = untagged_error(k, std::move(t));
  e.what = "flutter";
  return e;
}

bool unstable(const FlutterBranch& b) { return !(b.zeta >= kUnstableZeta); }

// A mode whose exposure to the self-excited forces is below this share of
// the most exposed mode's is one no force reaches.  Its couplings to the
// others are then below 1e-9 of theirs, and leaving it out moves their roots
// by the square of that (by 1e-9 at most, where its root meets one of
// theirs).  Heave and twist that are only the rounding of a mode's other
// components (the lateral and axial modes of a straight deck: some 1e-12 of
// the main modes' amplitude) lie far below it, a real motion of the deck
// far above.
constexpr double kReachedShare = 1e-18;  // in amplitude, 1e-9

// The modes, among the n of the stations, that the self-excited forces
// reach.  A mode's exposure is the sum over the stations of
// rho L B^2 (h^2 + B^2 a^2): of a mass-normalized mode, the air's share of
// its modal mass, a pure number, so the rule reads the same in any units
// and on any mesh.  A mode no force reaches is uncoupled from the others at
// every speed: its root stays at its still-air damping.
std::vector<size_t> reached_modes(const std::vector<FlutterStation>& stations, size_t n) {
  std::vector<double> exposure(n, 0.0);
  for (const auto& s : stations) {
    const double b2 = s.b * s.b, w = s.rho * s.length * b2;
    for (size_t m = 0; m < n; ++m) exposure[m] += w * (s.heave[m] * s.heave[m] + b2 * (s.twist[m] * s.twist[m]));
  }
  double top = 0.0;
  for (double x : exposure) top = std::max(top, x);  // a NaN sets no scale, and its mode is kept
  std::vector<size_t> out;
  for (size_t m = 0; m < n; ++m)
    if (!(exposure[m] <= kReachedShare * top)) out.push_back(m);
  return out;
}

// The stations' heave and twist of the modes `keep` alone.
void keep_modes(std::vector<FlutterStation>& stations, const std::vector<size_t>& keep) {
  for (auto& s : stations) {
    std::vector<double> h, a;
    for (size_t m : keep) h.push_back(s.heave[m]), a.push_back(s.twist[m]);
    s.heave = std::move(h);
    s.twist = std::move(a);
  }
}

// A bisection bracket narrower than this fraction of its upper speed.
constexpr double kNarrowBracket = 1e-3;

// The damping ratio a branch may keep at the upper end of a bisection
// closed to the rounding of the speed, where its damping crosses zero along
// its root: it moves there by less than 1e-12.  A damping farther from zero
// is a jump between two roots (observed from 0.06 to 0.4).
constexpr double kCrossingZeta = 1e-6;

// A step whose bisection closed on a jump is searched again in this many
// steps, at most this many times over (4^6: 1/4096 of the sweep's step).
constexpr int kRefinePieces = 4;
constexpr int kMaxRefinements = 6;

// The first crossing met in a speed interval: none (the branches at its end
// speed), one (the bisection's upper speed, the branches there and the one
// that lost most damping), or a jump the search could not resolve (between
// u and u_end).
struct Bracket {
  enum Kind { None, Found, Jump } kind = None;
  std::vector<FlutterBranch> at_end;
  double u = 0.0, u_end = 0.0;
  size_t worst = 0;
};

}  // namespace

vlx_base::Result<FlutterResult, WindError> flutter_speed(const vlx_model::Model& model,
                                                         const std::vector<dynamics::VibrationMode>& modes,
                                                         const WindField& field, const AeroDerivatives& derivs,
                                                         const FlutterSweep& sweep, double zeta,
                                                         vlx_base::StopCheck& stop) {
  if (auto s = derivs.validate(); !s) return Err{s.error()};
  if (!finite_pos(sweep.u_min))
    return Err{untagged_error(K::SweepInvalid, format("u_min must be finite and > 0 (got {})", sweep.u_min))};
  if (!(std::isfinite(sweep.u_max) && sweep.u_max > sweep.u_min))
    return Err{untagged_error(K::SweepInvalid, format("u_max must be finite and > u_min (got u_max = {}, u_min = {})",
                                                  sweep.u_max, sweep.u_min))};
  if (sweep.n_intervals < 1) return Err{untagged_error(K::SweepInvalid, "n_intervals must be >= 1")};
  // No structural damping is a legitimate input, and the conservative one.
  if (!(std::isfinite(zeta) && zeta >= 0.0))
    return Err{untagged_error(K::FlutterParameter, format("modal damping zeta must be finite and >= 0 (got {})", zeta))};
  if (auto s = field.validate(); !s) return Err{s.error()};
  if (auto s = field.check_bars(model); !s) return Err{s.error()};
  if (modes.empty())
    return Err{untagged_error(K::ModalBasisMismatch, "the modal basis is empty (run modal_analysis first)")};
  auto index = vlx_model::validate(model);
  if (!index) return Err{flutter_error(K::ModelNotValidated, index.error().message())};
  auto dofs = vlx_assembly::DofMap::build(model, *index);
  if (!dofs) return Err{flutter_error(K::ModelNotValidated, dofs.error().message())};
  if (dofs->dofs_per_node != 6) {
    WindError e = flutter_error(K::NotSixDof, "");
    e.count = dofs->dofs_per_node;
    return Err{e};
  }
  const size_t n_full = 6 * model.nodes.size();
  for (size_t i = 0; i < modes.size(); ++i)
    if (modes[i].shape.size() != n_full)
      return Err{untagged_error(K::ModalBasisMismatch, format("mode {} shape has {} DOFs but the model has n_full = {}",
                                                          i, modes[i].shape.size(), n_full))};

  std::vector<size_t> active;
  for (size_t i = 0; i < modes.size(); ++i)
    if (modes[i].omega > 1e-9 && modes[i].omega != std::numeric_limits<double>::infinity()) active.push_back(i);
  if (active.empty())
    return Err{untagged_error(K::ModalBasisMismatch,
                          "no elastic modes (all rigid-body / non-finite) - the flutter eigenproblem has no restoring "
                          "stiffness")};

  const Vec3 d = *field.direction_unit();
  const NodePositions nodes = node_positions(model);
  const Vertical vertical = vertical_of(model);

  std::vector<FlutterStation> stations;
  // Whether the model's DOFs let some station heave, and some twist.
  bool can_heave = false, can_twist = false;
  const auto moves = [&](const Vec3& v, int first) {
    for (int c = 0; c < 3; ++c)
      // A direction cosine within rounding of zero (or a NaN) moves nothing.
      if (const double x = v[static_cast<size_t>(c)];
          vlx_model::dof_active(model.option, first + c) && !std::isnan(x) && !vlx_model::cosine_is_rounding(x))
        return true;
    return false;
  };
  for (const auto& bar : model.bars) {
    const AeroSection* sec = field.aero_for(bar.id);
    if (!sec) continue;
    // The air acts on the bar's flexible part, between its offset ends:
    // its length, axes and height are that part's, its motion the nodes'
    // carried over the rigid offsets.
    auto fr = flexible_geometry(nodes, bar);
    if (!fr) return Err{fr.error()};
    const vlx_model::Vec3 p1 = fr->p1, p2 = fr->p2;
    const auto wf = wind_frame(fr->ex, fr->ey, fr->ez, d);
    if (!wf) continue;
    const Vec3 &lf = wf->lift_dir, &ax = wf->axis;
    can_heave = can_heave || moves(lf, 0);
    can_twist = can_twist || moves(ax, 3);
    const double z1 = vertical.height(p1), z2 = vertical.height(p2);
    const double z_mid = (z1 + z2) * 0.5;
    const auto u = field.mean_velocity(z_mid);
    // The profile's valid range is bounded below, so the lower end of the
    // bar lies outside it too: that end's node and height are named.
    if (!u)
      return Err{z2 < z1 ? WindError::height_outside(bar.n2, z2, min_height(field.profile))
                         : WindError::height_outside(bar.n1, z1, min_height(field.profile))};
    if (!finite_pos(*u))
      return Err{flutter_error(K::WindPointInconsistent,
                               format("bar {} mean wind speed must be finite and > 0 (got {})", bar.id, *u))};
    const size_t q1 = *vlx_model::lookup(index->nodes, bar.n1), q2 = *vlx_model::lookup(index->nodes, bar.n2);
    // The self-excited forces are integrated along the bar at its wind
    // stations, the modes' heave and twist read there with the bar's own
    // shape: one value at mid-length would miss the twist's and heave's
    // variation along a coarse bar and couple the modes falsely.
    const size_t first = stations.size();
    for (const BarStation& bs : bar_stations()) {
      FlutterStation st;
      st.heave.resize(active.size());
      st.twist.resize(active.size());
      st.u = *u;
      st.b = sec->b_ref;
      st.rho = field.rho;
      st.length = fr->length * bs.share;
      stations.push_back(std::move(st));
    }
    // The twist is counted about the wind frame's axis, the bar axis turned
    // to face the wind.
    const double facing = ax[0] * fr->ex[0] + ax[1] * fr->ex[1] + ax[2] * fr->ex[2] < 0.0 ? -1.0 : 1.0;
    for (size_t m = 0; m < active.size(); ++m) {
      const BarEnds ends = bar_ends(modes[active[m]].shape, 6 * q1, 6 * q2, bar, *fr);
      for (size_t g = 0; g < kBarStations; ++g) {
        const BarMotion mo = motion_at(ends, bar, *fr, bar_stations()[g].xi);
        double h = 0.0;
        for (size_t c = 0; c < 3; ++c) h += lf[c] * mo.t[c];
        stations[first + g].heave[m] = h;
        stations[first + g].twist[m] = facing * mo.twist;
      }
    }
  }
  if (stations.empty()) return Err{flutter_error(K::NoAeroSection, "")};
  // A model whose nodes cannot heave or twist where the wind acts (a plane
  // frame) has no aeroelastic coupling to follow: no answer, not a stable one.
  if (!can_heave || !can_twist) {
    std::string active;
    for (int c = 0; c < 6; ++c)
      if (vlx_model::dof_active(model.option, c)) active += std::string(active.empty() ? "" : ", ") + vlx_model::kDofNames[c];
    const char* lacks = !can_heave && !can_twist ? "no heave and no twist" : !can_heave ? "no heave" : "no twist";
    return Err{untagged_error(K::StationsCannotMove,
                          format("the nodes of this '{}' model give the bars with an aerodynamic section {} (they "
                                 "move in {} only)",
                                 vlx_model::option_word(model.option), lacks, active))};
  }

  // Only the modes the wind reaches are followed: the others keep their
  // still-air roots, which are damped (or undamped for zeta = 0, never
  // unstable), and leaving them out changes no other root.
  const auto no_crossing = [&] {
    WindError e = WindError::with_value(K::NoFlutterCrossing, sweep.u_min);
    e.y = sweep.u_max;
    return Err{e};
  };
  const std::vector<size_t> reached = reached_modes(stations, active.size());
  if (reached.empty()) return no_crossing();
  keep_modes(stations, reached);
  for (size_t k = 0; k < reached.size(); ++k) active[k] = active[reached[k]];
  active.resize(reached.size());
  const size_t n = active.size();

  double omega_max = 0.0;
  for (size_t i : active) omega_max = std::max(omega_max, modes[i].omega);
  std::vector<double> w_hat(n);
  for (size_t m = 0; m < n; ++m) w_hat[m] = modes[active[m]].omega / omega_max;

  const std::vector<FlutterGroup> groups = flutter_groups(stations, n);
  const std::vector<char> all_modes(n, 1);
  // Every branch is followed from still air up the speeds the search
  // visits; the bisection moves only the branches that lost their damping.
  auto follow = [&](const std::vector<FlutterBranch>& from, double ua, double ub, const std::vector<char>* which) {
    return follow_set(groups, derivs, w_hat, zeta, omega_max, from, ua, ub, which ? *which : all_modes, 0,
                      which != nullptr);
  };
  auto any_unstable = [&](const std::vector<FlutterBranch>& b, const std::vector<char>* which) {
    for (size_t m = 0; m < b.size(); ++m)
      if ((!which || (*which)[m]) && unstable(b[m])) return true;
    return false;
  };
  // In the bracket, the branches that lost their damping are followed to
  // where it changes sign.
  auto below_zero = [](const FlutterBranch& b) { return !(b.zeta >= 0.0); };
  const auto interrupted = [] { return Err{untagged_error(K::SweepInvalid, "interrupted")}; };

  std::vector<FlutterBranch> at_lo = follow(still_air_branches(w_hat), 0.0, sweep.u_min, nullptr);
  if (any_unstable(at_lo, nullptr)) return Err{WindError::with_value(K::UnstableAtLowerBound, sweep.u_min)};

  // The first crossing between ua and ub, the branches standing at `from`
  // at ua: the lost branches bisected to where their damping changes sign.
  // Where the bisection closes on a jump of the damping instead of a
  // crossing (a long step let a branch take another's root, and the sign
  // changed between two roots, not along one), the interval is searched
  // again in kRefinePieces steps from ua, the last speed where every
  // branch stood on its own root; a step found stable after all carries
  // the branches it followed on.  At kMaxRefinements deep the jump is
  // refused.
  bool stopped = false;
  std::function<Bracket(const std::vector<FlutterBranch>&, double, double, int)> scan =
      [&](const std::vector<FlutterBranch>& from, double ua, double ub, int depth) -> Bracket {
    Bracket out;
    if (stop.requested()) {
      stopped = true;
      return out;
    }
    std::vector<FlutterBranch> next = follow(from, ua, ub, nullptr);
    if (!any_unstable(next, nullptr)) {
      out.at_end = std::move(next);
      return out;
    }
    double lo = ua, hi = ub;
    std::vector<FlutterBranch> at_lo = from, at_hi = std::move(next);
    // The branches that lost their damping in the bracket; a branch damped
    // at both of its ends is taken as damped within it.
    std::vector<char> lost(n, 0);
    for (size_t m = 0; m < n; ++m) lost[m] = unstable(at_hi[m]) ? 1 : 0;
    for (int it = 0; it < 80; ++it) {
      const double mid = (lo + hi) * 0.5;
      if (lo >= mid || mid >= hi) break;
      if (stop.requested()) {
        stopped = true;
        return out;
      }
      // While the bracket is wide, every branch is followed, so that a lost
      // branch landing on another's root is seen (and the step halved); once
      // it is narrow, no root moves far enough for that, and the lost
      // branches alone are followed.
      const bool wide = hi - lo > kNarrowBracket * hi;
      std::vector<FlutterBranch> trial = follow(at_lo, lo, mid, wide ? nullptr : &lost);
      bool any = false;
      for (size_t m = 0; m < n; ++m) any = any || (lost[m] && below_zero(trial[m]));
      if (!any) {
        lo = mid;
        at_lo = std::move(trial);
      } else {
        hi = mid;
        for (size_t m = 0; m < n; ++m) lost[m] = lost[m] && below_zero(trial[m]) ? 1 : 0;
        at_hi = std::move(trial);
      }
    }
    size_t worst = n;
    for (size_t m = 0; m < n; ++m)
      if (lost[m] && (worst == n || at_hi[m].zeta < at_hi[worst].zeta)) worst = m;
    if (worst < n && std::fabs(at_hi[worst].zeta) <= kCrossingZeta) {
      out.kind = Bracket::Found;
      out.u = hi;
      out.at_end = std::move(at_hi);
      out.worst = worst;
      return out;
    }
    if (depth >= kMaxRefinements) {
      out.kind = Bracket::Jump;
      out.u = ua;
      out.u_end = ub;
      return out;
    }
    std::vector<FlutterBranch> state = from;
    double u = ua;
    for (int k = 1; k <= kRefinePieces; ++k) {
      const double uk = k == kRefinePieces ? ub : ua + (ub - ua) * static_cast<double>(k) / kRefinePieces;
      Bracket r = scan(state, u, uk, depth + 1);
      if (stopped || r.kind != Bracket::None) return r;
      state = std::move(r.at_end);
      u = uk;
    }
    out.at_end = std::move(state);
    return out;
  };

  const double du = (sweep.u_max - sweep.u_min) / static_cast<double>(sweep.n_intervals);
  double lo = sweep.u_min;
  Bracket found;
  for (uint64_t l = 1; l <= sweep.n_intervals; ++l) {
    const double ul = static_cast<double>(l) * du + sweep.u_min;
    Bracket r = scan(at_lo, lo, ul, 0);
    if (stopped) return interrupted();
    if (r.kind == Bracket::Jump) {
      WindError e = WindError::with_value(K::BranchesNotFollowed, r.u);
      e.y = r.u_end;
      return Err{e};
    }
    if (r.kind == Bracket::Found) {
      found = std::move(r);
      break;
    }
    lo = ul;
    at_lo = std::move(r.at_end);
  }
  if (found.kind != Bracket::Found) return no_crossing();
  const std::vector<FlutterBranch>& at_hi = found.at_end;
  const double hi = found.u;
  // The branch that flutters: the one that lost most damping at hi.  Its
  // still-air root may be repeated: on twin decks its copies share the root
  // up to the crossing and cross with it, whatever the rounding of their
  // damping made the bisection keep; where the wind splits a repeated root
  // (a heave and a twist mode of one frequency), any mix of those modes is a
  // still-air mode, the rounding of the eigen-solve picks the mix each one
  // holds, and so which of them the fluttering branch started from.  Either
  // way the first mode of that frequency in mode order is reported.
  const size_t worst = found.worst;
  const FlutterBranch& b = at_hi[worst];
  size_t reported = worst;
  for (size_t m = 0; m < worst; ++m)
    if (same_root(std::fabs(w_hat[m] - w_hat[worst]), w_hat[worst])) {
      reported = m;
      break;
    }
  FlutterResult r;
  r.u_cr = hi;
  r.omega = omega_max * std::max(b.im, 0.0);
  r.freq = r.omega / dynamics::kTwoPi;
  r.mode = active[reported];
  r.damping_ratio = b.zeta;
  return r;
}

}  // namespace vlx_analysis::wind
