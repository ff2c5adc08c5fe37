// Flutter: aeroelastic modal matrices, per-mode branch tracking and the
// speed sweep.
#include "analysis/wind/flutter.hpp"

#include <Eigen/Eigenvalues>
#include <cmath>
#include <limits>
#include <map>

#include "assembly/dof_map.hpp"
#include "analysis/wind/bar_geometry.hpp"
#include "model/validate.hpp"
#include "pool/pool.hpp"
#include "text/format.hpp"

namespace vlx_analysis::wind {

using K = WindError::Kind;
using cplx = std::complex<double>;
using vlx_base::Err;
using vlx_text::format;

FlutterMatrices flutter_totals(const std::vector<FlutterStation>& stations, const AeroDerivatives& derivs,
                               const std::vector<double>& omega_hat_modes, double zeta, double omega_max,
                               double omega_hat, size_t n) {
  FlutterMatrices m{std::vector<double>(n * n, 0.0), std::vector<double>(n * n, 0.0)};
  for (size_t i = 0; i < n; ++i) {
    m.k[i * n + i] = omega_hat_modes[i] * omega_hat_modes[i];
    m.c[i * n + i] = 2.0 * zeta * omega_hat_modes[i];
  }
  const double omega = omega_max * omega_hat;
  const double c_c = -0.5 * omega_hat, c_k = -0.5 * (omega_hat * omega_hat);
  for (const auto& s : stations) {
    const double kr = omega * s.b / s.u;
    if (!finite_pos(kr)) continue;
    const Derivatives d = derivs.eval(kr);
    const double h1 = d[0], h2 = d[1], h3 = d[2], h4 = d[3], a1 = d[4], a2 = d[5], a3 = d[6], a4 = d[7];
    const double B = s.b, B2 = B * B, B3 = B2 * B, B4 = B3 * B;
    const double w = s.rho * s.length;
    for (size_t j = 0; j < n; ++j) {
      const double hj = s.heave[j], aj = s.twist[j];
      for (size_t i = 0; i < n; ++i) {
        const double hi = s.heave[i], ai = s.twist[i];
        m.c[j * n + i] += c_c * w * (hj * (h1 * B2 * hi + h2 * B3 * ai) + aj * (a1 * B3 * hi + a2 * B4 * ai));
        m.k[j * n + i] += c_k * w * (hj * (h4 * B2 * hi + h3 * B3 * ai) + aj * (a4 * B3 * hi + a3 * B4 * ai));
      }
    }
  }
  return m;
}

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

FlutterBranch flutter_branch(const std::vector<FlutterStation>& stations, const AeroDerivatives& derivs,
                             const std::vector<double>& omega_hat_modes, double zeta, double omega_max,
                             const FlutterBranch& from, size_t n) {
  FlutterBranch out = from;
  double w = from.im;
  for (int pass = 0; pass < 60; ++pass) {
    const EigenPairs e = eigen_pairs(flutter_totals(stations, derivs, omega_hat_modes, zeta, omega_max, w, n), n);
    if (!e.ok) {
      out.re = out.im = std::numeric_limits<double>::quiet_NaN();
      break;
    }
    // The oscillating root whose mode shape matches the branch's best; with
    // none left, the best-matching real root.
    Eigen::Index best = -1;
    double best_mac = -1.0;
    for (int oscillating = 1; oscillating >= 0 && best < 0; --oscillating)
      for (Eigen::Index i = 0; i < static_cast<Eigen::Index>(e.roots.size()); ++i) {
        if ((e.roots[static_cast<size_t>(i)].imag() > 0.0) != (oscillating == 1)) continue;
        if (oscillating == 0 && e.roots[static_cast<size_t>(i)].imag() < 0.0) continue;
        const double mac = assurance(e.shapes.col(i), from.shape);
        if (mac > best_mac) best = i, best_mac = mac;
      }
    if (best < 0) break;
    const cplx r = e.roots[static_cast<size_t>(best)];
    out.re = r.real();
    out.im = std::fabs(r.imag());
    out.shape.assign(e.shapes.col(best).data(), e.shapes.col(best).data() + n);
    const bool done = std::fabs(out.im - w) <= 1e-11 * (std::fabs(w) + 1.0);
    w = out.im;
    if (done) break;
  }
  const double mod = std::hypot(out.re, out.im);
  out.zeta = mod == 0.0 ? 1.0 : -out.re / mod;
  return out;
}

std::vector<FlutterBranch> still_air_branches(const std::vector<double>& omega_hat_modes) {
  const size_t n = omega_hat_modes.size();
  std::vector<FlutterBranch> out(n);
  for (size_t m = 0; m < n; ++m) {
    out[m].im = omega_hat_modes[m];
    out[m].shape.assign(n, cplx(0.0, 0.0));
    out[m].shape[m] = 1.0;
  }
  return out;
}

namespace {

FlutterProbeResult probe_once(const std::vector<FlutterStation>& stations, const AeroDerivatives& derivs,
                              const std::vector<double>& omega_hat_modes, double zeta, double omega_max, double u,
                              size_t n, const std::vector<FlutterBranch>& from) {
  std::vector<FlutterStation> st = stations;
  for (auto& s : st) s.u = u;
  FlutterProbeResult out;
  out.branches.resize(n);
  vlx_pool::parallel_for(n, [&](size_t m) {
    out.branches[m] = flutter_branch(st, derivs, omega_hat_modes, zeta, omega_max, from[m], n);
  });
  size_t least = 0;
  for (size_t m = 1; m < n; ++m)
    if (out.branches[m].zeta < out.branches[least].zeta) least = m;
  out.mode = least;
  out.re = out.branches[least].re;
  out.im = out.branches[least].im;
  out.omega_hat = std::max(out.im, 0.0);
  // Each branch is judged at its own frequency: stable when every tracked
  // root lies strictly in the left half-plane (a NaN root is not stable).
  out.stable = true;
  for (const auto& b : out.branches)
    if (!(b.re < 0.0)) out.stable = false;
  return out;
}

// Two branches that landed on the same root: one of them has lost its mode.
bool collapsed(const std::vector<FlutterBranch>& b) {
  for (size_t i = 0; i < b.size(); ++i)
    for (size_t j = i + 1; j < b.size(); ++j)
      if (std::hypot(b[i].re - b[j].re, b[i].im - b[j].im) <= 1e-8 * (std::hypot(b[i].re, b[i].im) + 1e-300))
        return true;
  return false;
}

}  // namespace

FlutterProbeResult flutter_probe(const std::vector<FlutterStation>& stations, const AeroDerivatives& derivs,
                                 const std::vector<double>& omega_hat_modes, double zeta, double omega_max, double u,
                                 size_t n, const FlutterStart& from) {
  const std::vector<FlutterBranch> still =
      from.branches ? std::vector<FlutterBranch>{} : still_air_branches(omega_hat_modes);
  const std::vector<FlutterBranch>& start = from.branches ? *from.branches : still;
  FlutterProbeResult out = probe_once(stations, derivs, omega_hat_modes, zeta, omega_max, u, n, start);
  // A branch that lost its mode on the way is followed again in halves of
  // the step from the starting speed (a few levels at most).  Halving only
  // helps a step too long for the tracking: branches that already shared a
  // root at the start, or still share one at the midpoint, sit on roots that
  // coincide (modes of equal frequency, twin decks), and probing further
  // halves would only multiply the work, by up to 2^6 per probe.
  if (!collapsed(out.branches) || !(from.u > 0.0) || from.depth >= 6 || collapsed(start)) return out;
  const double mid = 0.5 * (from.u + u);
  if (!(from.u < mid && mid < u)) return out;
  const FlutterProbeResult half =
      flutter_probe(stations, derivs, omega_hat_modes, zeta, omega_max, mid, n, {&start, from.u, from.depth + 1});
  if (collapsed(half.branches)) return out;
  return flutter_probe(stations, derivs, omega_hat_modes, zeta, omega_max, u, n,
                       {&half.branches, mid, from.depth + 1});
}

namespace {

WindError text_error(K k, std::string t) { return WindError::with_text(k, std::move(t)); }

}  // namespace

vlx_base::Result<FlutterResult, WindError> flutter_speed(const vlx_model::Model& model,
                                                         const std::vector<dynamics::VibrationMode>& modes,
                                                         const WindField& field, const AeroDerivatives& derivs,
                                                         const FlutterSweep& sweep, double zeta,
                                                         vlx_base::StopCheck& stop) {
  if (auto s = derivs.validate(); !s) return Err{s.error()};
  if (!finite_pos(sweep.u_min))
    return Err{text_error(K::SweepInvalid, format("u_min must be finite and > 0 (got {})", sweep.u_min))};
  if (!(std::isfinite(sweep.u_max) && sweep.u_max > sweep.u_min))
    return Err{text_error(K::SweepInvalid, format("u_max must be finite and > u_min (got u_max = {}, u_min = {})",
                                                  sweep.u_max, sweep.u_min))};
  if (sweep.n_intervals < 1) return Err{text_error(K::SweepInvalid, "n_intervals must be >= 1")};
  if (!finite_pos(zeta))
    return Err{text_error(K::BuffetingParameter, format("modal damping zeta must be finite and > 0 (got {})", zeta))};
  if (auto s = field.validate(); !s) return Err{s.error()};
  if (modes.empty())
    return Err{text_error(K::ModalBasisMismatch, "the modal basis is empty (run modal_analysis first)")};
  auto index = vlx_model::validate(model);
  if (!index) return Err{text_error(K::ModelNotValidated, index.error().message())};
  auto dofs = vlx_assembly::DofMap::build(model, *index);
  if (!dofs) return Err{text_error(K::ModelNotValidated, dofs.error().message())};
  if (dofs->dofs_per_node != 6) {
    WindError e;
    e.kind = K::NotSixDof;
    e.count = dofs->dofs_per_node;
    return Err{e};
  }
  const size_t n_full = 6 * model.nodes.size();
  for (size_t i = 0; i < modes.size(); ++i)
    if (modes[i].shape.size() != n_full)
      return Err{text_error(K::ModalBasisMismatch, format("mode {} shape has {} DOFs but the model has n_full = {}",
                                                          i, modes[i].shape.size(), n_full))};

  std::vector<size_t> active;
  for (size_t i = 0; i < modes.size(); ++i)
    if (modes[i].omega > 1e-9 && modes[i].omega != std::numeric_limits<double>::infinity()) active.push_back(i);
  if (active.empty())
    return Err{text_error(K::ModalBasisMismatch,
                          "no elastic modes (all rigid-body / non-finite) - the flutter eigenproblem has no restoring "
                          "stiffness")};
  const size_t n = active.size();

  const Vec3 d = *field.direction_unit();
  const NodePositions nodes = node_positions(model);

  std::vector<FlutterStation> stations;
  for (const auto& bar : model.bars) {
    const AeroSection* sec = field.aero_for(bar.id);
    if (!sec) continue;
    auto fr = bar_geometry(nodes, bar);
    if (!fr) return Err{fr.error()};
    const vlx_model::Vec3 p1 = fr->p1, p2 = fr->p2;
    const auto wf = wind_frame(fr->ex, fr->ey, fr->ez, d);
    if (!wf) continue;
    const Vec3 &lf = wf->lift_dir, &ax = wf->axis;
    const double z_mid = (p1.z + p2.z) * 0.5;
    const auto u = field.mean_velocity(z_mid);
    if (!u) return Err{WindError::height_outside(bar.id, z_mid, min_height(field.profile))};
    if (!finite_pos(*u))
      return Err{text_error(K::WindPointInconsistent,
                            format("bar {} mean wind speed must be finite and > 0 (got {})", bar.id, *u))};
    const size_t q1 = *vlx_model::lookup(index->nodes, bar.n1), q2 = *vlx_model::lookup(index->nodes, bar.n2);
    FlutterStation st;
    st.heave.resize(n);
    st.twist.resize(n);
    for (size_t m = 0; m < n; ++m) {
      const auto& phi = modes[active[m]].shape;
      double h = 0.0, a = 0.0;
      for (size_t c = 0; c < 3; ++c) {
        const double t = 0.5 * (phi[6 * q1 + c] + phi[6 * q2 + c]);
        const double r = 0.5 * (phi[6 * q1 + 3 + c] + phi[6 * q2 + 3 + c]);
        h += lf[c] * t;
        a += ax[c] * r;
      }
      st.heave[m] = h;
      st.twist[m] = a;
    }
    st.u = *u;
    st.b = sec->b_ref;
    st.rho = field.rho;
    st.length = fr->length;
    stations.push_back(std::move(st));
  }
  if (stations.empty()) {
    WindError e;
    e.kind = K::NoAeroSection;
    return Err{e};
  }

  double omega_max = 0.0;
  for (size_t i : active) omega_max = std::max(omega_max, modes[i].omega);
  std::vector<double> w_hat(n);
  for (size_t m = 0; m < n; ++m) w_hat[m] = modes[active[m]].omega / omega_max;

  // Every probe starts its branches from the roots of the last stable speed
  // (the still-air roots at u_min), so each mode is followed up the sweep
  // and a branch is not mistaken for another that its frequency has
  // drifted to.
  auto probe = [&](double u, const FlutterProbeResult* from, double u_from) {
    return flutter_probe(stations, derivs, w_hat, zeta, omega_max, u, n,
                         from ? FlutterStart{&from->branches, u_from, 0} : FlutterStart{});
  };
  const auto interrupted = [] { return Err{text_error(K::SweepInvalid, "interrupted")}; };

  FlutterProbeResult at_lo = probe(sweep.u_min, nullptr, 0.0);
  if (!at_lo.stable) return Err{WindError::with_value(K::UnstableAtLowerBound, sweep.u_min)};
  const double du = (sweep.u_max - sweep.u_min) / static_cast<double>(sweep.n_intervals);
  double lo = sweep.u_min, hi = 0.0;
  bool crossed = false;
  for (uint64_t l = 1; l <= sweep.n_intervals; ++l) {
    if (stop.requested()) return interrupted();
    const double ul = static_cast<double>(l) * du + sweep.u_min;
    FlutterProbeResult p = probe(ul, &at_lo, lo);
    if (p.stable) {
      lo = ul;
      at_lo = std::move(p);
      continue;
    }
    hi = ul;
    crossed = true;
    break;
  }
  if (!crossed) {
    WindError e = WindError::with_value(K::NoFlutterCrossing, sweep.u_min);
    e.y = sweep.u_max;
    return Err{e};
  }
  for (int it = 0; it < 80; ++it) {
    const double mid = (lo + hi) * 0.5;
    if (lo >= mid || mid >= hi) break;
    if (stop.requested()) return interrupted();
    FlutterProbeResult p = probe(mid, &at_lo, lo);
    if (p.stable) {
      lo = mid;
      at_lo = std::move(p);
    } else {
      hi = mid;
    }
  }
  const FlutterProbeResult last = probe(hi, &at_lo, lo);
  FlutterResult r;
  r.u_cr = hi;
  r.omega = omega_max * last.omega_hat;
  r.freq = r.omega / dynamics::kTwoPi;
  r.mode = active[last.mode];
  const double mod = std::hypot(last.re, last.im);
  r.damping_ratio = mod == 0.0 ? 0.0 : -last.re / mod;
  return r;
}

}  // namespace vlx_analysis::wind
