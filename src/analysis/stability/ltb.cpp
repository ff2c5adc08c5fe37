#include "analysis/stability/ltb.hpp"

#include <algorithm>
#include <cmath>
#include <array>
#include <cstddef>
#include <limits>
#include <new>
#include <optional>
#include <utility>

#include <Eigen/Core>
#include <Eigen/Eigenvalues>

#include "analysis/statics/bar_reads.hpp"
#include "analysis/statics/span_actions.hpp"
#include "model/force_flow.hpp"
#include "analysis/statics/static_pipeline.hpp"
#include "assembly/node_rotations.hpp"
#include "base/out_of_memory.hpp"
#include "elements/local_frame.hpp"
#include "elements/ltb_block.hpp"
#include "model/validate.hpp"
#include "solver/generalized_eigen.hpp"
#include "text/format.hpp"

namespace vlx_analysis::stability {

namespace {

using vlx_base::Err;
using vlx_model::Model;

constexpr int kElemsPerBar = 40;
// A member of more bars is cut into about this many elements in all, each
// bar by its share of the length: finer cuts add no accuracy, and the
// condition of K, which grows as the fourth power of the element count,
// would start to cost digits.  A bar of a member of fewer bars takes no
// more than its share either: the condition grows as the fourth power of
// the member's length over its shortest element, so 40 elements on a bar
// a thousandth of the member long cost half the multiplier.
constexpr size_t kBarsAtFullCut = 8;
constexpr double kMemberElems = 320.0;
// What one DOF of the reduced model costs: three bands of eight and a few
// dozen Lanczos vectors.
constexpr double kBytesPerDof = 8.0 * (3 * 8 + 64);

// The farthest a shear centre may lie from the centroid, in radii of gyration.
constexpr double kMaxShearCentreOffset = 1e3;
constexpr const char* kNothingBuckles =
    "LTB: no positive critical multiplier — the reference state does not buckle laterally-torsionally";

AnalysisError refuse(std::string text) { return AnalysisError(vlx_assembly::AssemblyError::unsupported(std::move(text))); }

struct P3 {
  double x, y, z;
};
P3 sub(const vlx_model::Vec3& a, const vlx_model::Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double norm(const P3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
P3 cross(const P3& a, const P3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

vlx_base::Result<LtbResult, AnalysisError> uniform_moment_member(double ei_weak, double gj, double ei_w,
                                                                 double beta_x, double l, size_t n);

// Whether the rigid supports of a node block every node-axis component of
// the global direction v among its translations (base 0) or rotations
// (base 3).  Elastic and unilateral supports hold nothing here.
bool restrains(const Model& model, const vlx_assembly::NodeRotations& rotations, size_t node_pos, vlx_model::Id node,
               const std::array<double, 3>& v, int base) {
  std::array<bool, 6> blocked{};
  for (const vlx_model::Support& s : model.supports) {
    if (s.node != node || !std::holds_alternative<vlx_model::SupportRigid>(s.kind)) continue;
    for (int k = 0; k < 6; ++k) blocked[k] = blocked[k] || s.blocked[k];
  }
  // v in node axes: Q^T v, Q turning node components into global ones.
  std::array<double, 3> w = v;
  if (node_pos < rotations.size() && rotations[node_pos]) {
    const auto& q = *rotations[node_pos];
    for (int a = 0; a < 3; ++a) {
      w[a] = 0.0;
      for (int b = 0; b < 3; ++b) w[a] += q[6 * (base + b) + base + a] * v[b];
    }
  }
  for (int a = 0; a < 3; ++a)
    if (std::abs(w[a]) > 1e-9 && !blocked[base + a]) return false;
  return true;
}

}  // namespace

namespace {

// A symmetric matrix of n rows stored by its lower band: at(i, d) is entry
// (i, i - d), d = 0..kBand.
constexpr size_t kBand = 7;
constexpr size_t kMaxLanczosSteps = 500;
struct Band {
  size_t n = 0;
  std::vector<double> v;
  explicit Band(size_t rows) : n(rows), v(rows * (kBand + 1), 0.0) {}
  double& at(size_t i, size_t d) { return v[i * (kBand + 1) + d]; }
  double at(size_t i, size_t d) const { return v[i * (kBand + 1) + d]; }
  // y = A x.
  void multiply(const std::vector<double>& x, std::vector<double>& y) const {
    y.assign(n, 0.0);
    for (size_t i = 0; i < n; ++i) {
      y[i] += at(i, 0) * x[i];
      for (size_t d = 1; d <= kBand && d <= i; ++d) {
        const double a = at(i, d);
        y[i] += a * x[i - d];
        y[i - d] += a * x[i];
      }
    }
  }
};

// L L^T of a band in place (L in the same band); false when not positive
// definite.
bool band_cholesky(Band& a) {
  for (size_t i = 0; i < a.n; ++i) {
    const size_t lo = i >= kBand ? i - kBand : 0;
    for (size_t j = lo; j <= i; ++j) {
      double s = a.at(i, i - j);
      const size_t klo = std::max(lo, j >= kBand ? j - kBand : size_t{0});
      for (size_t k = klo; k < j; ++k) s -= a.at(i, i - k) * a.at(j, j - k);
      if (j == i) {
        if (!(s > 0.0) || !std::isfinite(s)) return false;
        a.at(i, 0) = std::sqrt(s);
      } else {
        a.at(i, i - j) = s / a.at(j, 0);
      }
    }
  }
  return true;
}

double dot(const std::vector<double>& a, const std::vector<double>& b) {
  double s = 0.0;
  for (size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
  return s;
}

// A start vector without the member's symmetries (a fixed sequence, so runs
// repeat bit for bit).
std::vector<double> start_vector(size_t n, uint64_t seed) {
  std::vector<double> v(n);
  uint64_t x = seed;
  for (double& e : v) {
    x += 0x9e3779b97f4a7c15ULL;
    uint64_t z = x;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    z ^= z >> 31;
    e = static_cast<double>(z >> 11) * 0x1p-53 - 0.5;
  }
  return v;
}

}  // namespace

vlx_base::Result<LtbResult, AnalysisError> ltb_solve(const LtbElements& el, const std::vector<bool>& w_mask,
                                                      const std::vector<bool>& phi_mask, vlx_base::StopCheck& stop) {
  const size_t ne = el.length.size();
  if (ne == 0) return Err{refuse("LTB: empty member")};
  const size_t nd = 4 * ne + 4;
  // No moment and no compression anywhere: the geometric matrix is negative
  // semi-definite, and there is nothing to buckle (Lanczos would only creep
  // towards the cluster of the member's highest modes just below zero).
  bool pushed = false;
  const bool ends = el.n1.size() == ne && el.n2.size() == ne;
  for (size_t e = 0; e < ne && !pushed; ++e)
    pushed = el.m1[e] != 0.0 || el.m2[e] != 0.0 || !(el.n[e] >= 0.0) || (ends && !(el.n1[e] >= 0.0 && el.n2[e] >= 0.0));
  for (const LtbElements::Part& p : el.parts)
    pushed = pushed || p.m_a != 0.0 || p.m_c != 0.0 || p.m_b != 0.0 || !(p.n >= 0.0 && p.n_a >= 0.0 && p.n_b >= 0.0);
  if (!pushed)
    return Err{refuse(kNothingBuckles)};
  // Free DOFs node by node: an element's eight DOFs stay within kBand of each other.
  std::vector<size_t> slot(nd, SIZE_MAX), free;
  for (size_t node = 0; node <= ne; ++node) {
    const size_t b = 4 * node;
    for (size_t j = 0; j < 4; ++j) {
      if ((j == 0 && w_mask[node]) || (j == 2 && phi_mask[node])) continue;
      slot[b + j] = free.size();
      free.push_back(b + j);
    }
  }
  const size_t nf = free.size();
  Band k(nf), g(nf);
  auto scatter = [&](Band& m, size_t e, const vlx_elements::Mat8& me) {
    for (int r = 0; r < 8; ++r) {
      const size_t i = slot[4 * e + static_cast<size_t>(r)];
      if (i == SIZE_MAX) continue;
      for (int c = 0; c < 8; ++c) {
        const size_t j = slot[4 * e + static_cast<size_t>(c)];
        if (j == SIZE_MAX || j > i) continue;
        m.at(i, i - j) += me(r, c);
      }
    }
  };
  size_t part = 0;
  const bool offsets = el.y0.size() == ne;
  for (size_t e = 0; e < ne; ++e) {
    const double y0 = offsets ? el.y0[e] : 0.0;
    scatter(k, e, vlx_elements::ltb_elastic_stiffness(el.ei_weak[e], el.gj[e], el.ei_w[e], el.length[e]));
    if (part < el.parts.size() && el.parts[part].elem == e) {
      for (; part < el.parts.size() && el.parts[part].elem == e; ++part) {
        const LtbElements::Part& p = el.parts[part];
        scatter(g, e,
                vlx_elements::ltb_geometric_stiffness_part(p.m_a, p.m_c, p.m_b, p.n_a, p.n, p.n_b, el.r0_sq[e],
                                                           el.beta_x[e], el.length[e], p.a, p.b, y0));
      }
      continue;
    }
    if (ends) {
      scatter(g, e,
              vlx_elements::ltb_geometric_stiffness_part(el.m1[e], 0.5 * (el.m1[e] + el.m2[e]), el.m2[e], el.n1[e],
                                                         el.n[e], el.n2[e], el.r0_sq[e], el.beta_x[e], el.length[e],
                                                         0.0, 1.0, y0));
      continue;
    }
    scatter(g, e, vlx_elements::ltb_geometric_stiffness(el.m1[e], el.m2[e], el.n[e], el.r0_sq[e], el.beta_x[e],
                                                        el.length[e], y0));
  }
  // Scaled to a unit diagonal (a congruence, which leaves the multipliers
  // as they are): deflections, slopes and twists of short elements differ in
  // scale by powers of the element length, which would otherwise add to the
  // condition of K what the fourth-order operator already gives it.
  std::vector<double> scale(nf, 1.0);
  for (size_t i = 0; i < nf; ++i)
    if (k.at(i, 0) > 0.0 && std::isfinite(k.at(i, 0))) scale[i] = 1.0 / std::sqrt(k.at(i, 0));
  for (size_t i = 0; i < nf; ++i)
    for (size_t d = 0; d <= kBand && d <= i; ++d) {
      k.at(i, d) *= scale[i] * scale[i - d];
      g.at(i, d) *= scale[i] * scale[i - d];
    }
  Band l = k;
  if (nf == 0 || !band_cholesky(l))
    return Err{refuse("LTB: the elastic stiffness is not positive-definite (check restraints / rigidities)")};
  // A state that does not buckle the member (tension with end moments)
  // leaves the top of the spectrum a cluster at or below zero, on which
  // Lanczos would have nothing to settle: mu K - KG positive definite at the
  // threshold mu proves at once that no multiplier exists.
  {
    Band shifted(nf);
    for (size_t i = 0; i < nf; ++i)
      for (size_t d = 0; d <= kBand && d <= i; ++d) shifted.at(i, d) = 1e-9 * k.at(i, d) - g.at(i, d);
    if (band_cholesky(shifted)) return Err{refuse(kNothingBuckles)};
  }

  // Lanczos on C = L^-1 KG L^-T (K = L L^T, the eigenvalues mu of KG phi =
  // mu K phi, phi = L^-T y), with full reorthogonalisation; it stops once the
  // largest Ritz value's residual is below 1e-10 of the spectrum's reach
  // (its error is then of the order of the square of that), or when the
  // Krylov space holds the whole problem.
  auto lower_solve = [&](std::vector<double>& x) {  // x = L^-1 x
    for (size_t i = 0; i < nf; ++i) {
      double s = x[i];
      for (size_t d = 1; d <= kBand && d <= i; ++d) s -= l.at(i, d) * x[i - d];
      x[i] = s / l.at(i, 0);
    }
  };
  auto upper_solve = [&](std::vector<double>& x) {  // x = L^-T x
    for (size_t i = nf; i-- > 0;) {
      double s = x[i];
      for (size_t d = 1; d <= kBand && i + d < nf; ++d) s -= l.at(i + d, d) * x[i + d];
      x[i] = s / l.at(i, 0);
    }
  };
  std::vector<std::vector<double>> q;
  std::vector<double> alpha, beta;  // beta[j] couples q[j] and q[j + 1]
  std::vector<double> w, z;
  auto normalise = [&](std::vector<double>& x) {
    const double nrm = std::sqrt(dot(x, x));
    if (nrm > 0.0)
      for (double& e : x) e /= nrm;
    return nrm;
  };
  auto orthogonalise = [&](std::vector<double>& x) {
    for (int pass = 0; pass < 2; ++pass)
      for (const auto& qi : q) {
        const double c = dot(qi, x);
        for (size_t i = 0; i < nf; ++i) x[i] -= c * qi[i];
      }
  };
  uint64_t seed = 1;
  std::vector<double> v = start_vector(nf, seed);
  normalise(v);
  q.push_back(std::move(v));
  double theta = 0.0;
  Eigen::VectorXd ritz;
  for (;;) {
    if (stop.requested()) return Err{AnalysisError::interrupted()};
    const size_t j = q.size() - 1;
    z = q[j];
    upper_solve(z);
    g.multiply(z, w);
    lower_solve(w);
    z = std::move(w);
    const double a = dot(q[j], z);
    alpha.push_back(a);
    for (size_t i = 0; i < nf; ++i) z[i] -= a * q[j][i];
    if (j > 0)
      for (size_t i = 0; i < nf; ++i) z[i] -= beta[j - 1] * q[j - 1][i];
    orthogonalise(z);
    double b = q.size() < nf ? normalise(z) : 0.0;
    const size_t m = alpha.size();
    Eigen::MatrixXd t = Eigen::MatrixXd::Zero(static_cast<Eigen::Index>(m), static_cast<Eigen::Index>(m));
    for (size_t i = 0; i < m; ++i) {
      t(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(i)) = alpha[i];
      if (i + 1 < m) {
        t(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(i + 1)) = beta[i];
        t(static_cast<Eigen::Index>(i + 1), static_cast<Eigen::Index>(i)) = beta[i];
      }
    }
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> es(t);
    const Eigen::Index top = static_cast<Eigen::Index>(m) - 1;
    theta = es.eigenvalues()(top);
    ritz = es.eigenvectors().col(top);
    const double residual = std::abs(b * ritz(top));
    const double scale = es.eigenvalues().cwiseAbs().maxCoeff();
    if (q.size() == nf || residual <= 1e-10 * scale) break;
    // It takes a dozen or two steps on a member; one that does not settle
    // is refused rather than read off an unconverged value.
    if (q.size() >= kMaxLanczosSteps)
      return Err{refuse(vlx_text::format(
          "LTB: the largest eigenvalue did not settle within {} Lanczos steps (residual {} of {})",
          kMaxLanczosSteps, residual, scale))};
    // An invariant subspace reached before convergence: go on from a new
    // direction orthogonal to it (the tridiagonal block then decouples).
    if (!(b > 1e-13 * scale) || !std::isfinite(b)) {
      v = start_vector(nf, ++seed);
      orthogonalise(v);
      if (!(normalise(v) > 0.0)) break;
      z = std::move(v);
      b = 0.0;
    }
    beta.push_back(b);
    q.push_back(z);
  }
  if (!(theta > 1e-9))
    return Err{refuse(kNothingBuckles)};
  std::vector<double> mode_free(nf, 0.0);
  for (size_t c = 0; c < q.size() && c < static_cast<size_t>(ritz.size()); ++c)
    for (size_t i = 0; i < nf; ++i) mode_free[i] += ritz(static_cast<Eigen::Index>(c)) * q[c][i];
  upper_solve(mode_free);
  for (size_t i = 0; i < nf; ++i) mode_free[i] *= scale[i];
  size_t at = 0;
  for (size_t i = 1; i < nf; ++i)
    if (std::abs(mode_free[i]) > std::abs(mode_free[at])) at = i;
  const double crest = mode_free[at] == 0.0 ? 1.0 : mode_free[at];
  LtbResult out;
  out.critical_multiplier = 1.0 / theta;
  out.mode.assign(nd, 0.0);
  for (size_t i = 0; i < nf; ++i) out.mode[free[i]] = mode_free[i] / crest;
  out.warping_admitted = true;
  return out;
}

vlx_base::Result<LtbResult, AnalysisError> ltb_critical_uniform_moment(double ei_weak, double gj, double ei_w,
                                                                       double beta_x, double l, uint64_t n_elem) {
  if (n_elem == 0) return Err{refuse("LTB: n_elem must be >= 1")};
  if (!(ei_weak > 0.0 && gj > 0.0 && ei_w > 0.0 && l > 0.0))
    return Err{refuse("LTB: ei_weak, gj, ei_w and l must all be > 0")};
  // The member is solved as one banded problem of 4 n + 4 DOFs: a count
  // whose vectors cannot even be indexed is refused, one that cannot be
  // allocated is reported with the memory it needs.
  const double nd = 4.0 * static_cast<double>(n_elem) + 4.0;
  if (nd * kBytesPerDof > static_cast<double>(std::numeric_limits<std::ptrdiff_t>::max()))
    return Err{refuse(vlx_text::format(
        "LTB: n_elem {} is too large: the problem of 4·n_elem + 4 DOFs cannot be sized", n_elem))};
  try {
    return uniform_moment_member(ei_weak, gj, ei_w, beta_x, l, static_cast<size_t>(n_elem));
  } catch (const std::bad_alloc&) {
    throw vlx_base::OutOfMemory(vlx_text::format(
        "LTB: n_elem {} does not fit in memory: its band matrices and Lanczos vectors need about {}", n_elem,
        vlx_base::bytes_text(kBytesPerDof * nd)));
  }
}

namespace {

vlx_base::Result<LtbResult, AnalysisError> uniform_moment_member(double ei_weak, double gj, double ei_w,
                                                                 double beta_x, double l, size_t n) {
  LtbElements el;
  el.length.assign(n, l / static_cast<double>(n));
  el.ei_weak.assign(n, ei_weak);
  el.gj.assign(n, gj);
  el.ei_w.assign(n, ei_w);
  el.m1.assign(n, 1.0);
  el.m2.assign(n, 1.0);
  el.n.assign(n, 0.0);
  el.r0_sq.assign(n, 0.0);
  el.beta_x.assign(n, beta_x);
  std::vector<bool> mask(n + 1, false);
  mask.front() = mask.back() = true;
  return ltb_solve(el, mask, mask);
}

}  // namespace

vlx_base::Result<LtbResult, AnalysisError> lateral_torsional_buckling(const Model& model,
                                                                      const std::vector<int64_t>& member_bars,
                                                                      size_t ref_case, vlx_base::StopCheck& stop) {
  if (member_bars.empty()) return Err{refuse("LTB: the member has no bars")};
  auto index = vlx_model::validate(model);
  if (!index) return Err{AnalysisError(std::move(index).error())};
  const vlx_model::Index& ix = index.value();
  std::vector<size_t> pos;
  for (int64_t id : member_bars) {
    auto p = vlx_model::lookup(ix.bars, id);
    if (!p) return Err{refuse(vlx_text::format("LTB: unknown bar id {}", id))};
    if (std::find(pos.begin(), pos.end(), *p) != pos.end())
      return Err{refuse(vlx_text::format("LTB: bar {} is listed twice in the member", id))};
    pos.push_back(*p);
  }
  const vlx_model::Bar& first = model.bars[pos.front()];
  for (size_t p : pos)
    if (model.bars[p].section != first.section || model.bars[p].material != first.material)
      return Err{refuse("LTB: the member must share one section and one material across all its bars")};
  const vlx_model::Section& sec = model.sections[ix.sections.at(first.section)];
  const vlx_model::Material& mat = model.materials[ix.materials.at(first.material)];
  const auto* constant = std::get_if<vlx_model::SectionConstant>(&sec.kind);
  if (!constant)
    return Err{refuse(
        "LTB: the member section must be constant (prismatic) — variable sections are not supported by the reduced "
        "LTB element")};
  const vlx_model::WarpingSection* warp = nullptr;
  for (const auto& w : model.warping_sections)
    if (w.section == sec.id) {
      warp = &w;
      break;
    }
  if (!warp)
    return Err{refuse(vlx_text::format(
        "LTB: section {} has no warping constants (Iw, βx) — add a Model::warping_sections entry; the 12-DOF frame "
        "element cannot form the Wagner term without the warping DOF (diagnostics, not silence)",
        sec.id))};
  const vlx_model::Props& pr = constant->props;
  if (!(pr.iy > 0.0 && pr.iz > 0.0)) return Err{refuse("LTB: the section needs positive iy and iz (both bending inertias)")};
  if (!(pr.ix > 0.0)) return Err{refuse("LTB: the section needs a positive ix (St-Venant torsion constant)")};
  if (std::abs(pr.iy - pr.iz) <= std::max(pr.iy, pr.iz) * 0x1p-52)
    return Err{refuse("LTB: iy == iz — the major/minor bending axis is ambiguous for this section")};

  const double g_mod = mat.e / (2.0 * (1.0 + mat.nu));
  const double ei_weak = mat.e * std::min(pr.iy, pr.iz);
  const double gj = g_mod * pr.ix;
  const double ei_w = mat.e * warp->iw;
  const double beta_x = warp->beta_x;
  const size_t major = pr.iz > pr.iy ? 5 : 4;
  // The section's depth axis is the one along which a positive major-axis
  // moment puts fibres in tension (sigma = My z / Iy, sigma = -Mz y / Iz):
  // local z for a section bending about y, -y for one bending about z.
  // beta_x and the shear centre's offset y0 are measured along it; a shear
  // centre off it (across the depth) would couple the major-axis bending,
  // which the reduced model does not carry, with the twist.
  // An offset across within rounding of the section's size is none: a
  // shear centre computed on a symmetric section's mid-line (1.5e-17 m
  // across a 1.2 m girder) is on its axis.
  const std::optional<double> sc_depth = major == 4 ? pr.extz : pr.exty;
  const std::optional<double> sc_across = major == 4 ? pr.exty : pr.extz;
  const double gyration = pr.sx > 0.0 ? std::sqrt(pr.ipol.value_or(pr.iy + pr.iz) / pr.sx) : 0.0;
  if (sc_across && std::abs(*sc_across) > 1e-9 * std::max(gyration, std::abs(sc_depth.value_or(0.0))))
    return Err{refuse(vlx_text::format(
        "LTB: section {} has its shear centre off its axis of symmetry ({} = {}): the reduced model takes a section "
        "symmetric about the plane of its major-axis bending, its shear centre on its depth axis (local {})",
        sec.id, major == 4 ? "exty" : "extz", *sc_across, major == 4 ? "z" : "y"))};
  const double y0 = sc_depth ? (major == 4 ? *sc_depth : -*sc_depth) : 0.0;
  // A shear centre lies within the section, a fraction of its depth from
  // the centroid; an offset of a thousand radii of gyration can only be a
  // slip (of unit or exponent), and one whose square overflows would stall
  // the eigen solve on non-numbers.
  if (!std::isfinite(y0 * y0) || (gyration > 0.0 && std::abs(y0) > kMaxShearCentreOffset * gyration))
    return Err{refuse(vlx_text::format(
        "LTB: section {} puts its shear centre {} = {} from its centroid, beyond {} times its radius of gyration "
        "{}: a shear centre lies within the section — check the value and its unit",
        sec.id, major == 4 ? "extz" : "exty", *sc_depth, kMaxShearCentreOffset, gyration))};
  // The polar radius of gyration about the shear centre.
  const double r0_sq = (pr.sx > 0.0 ? pr.ipol.value_or(pr.iy + pr.iz) / pr.sx : 0.0) + y0 * y0;

  // The member's own geometry and its ends are checked before the
  // reference solve: an end the reduced model would hold that the supports
  // do not can make the frame a mechanism, and the refusal should say why.
  if (ref_case >= model.load_cases.size())
    return Err{refuse(vlx_text::format("LTB: reference load case {} out of range", ref_case))};
  auto node_pos = [&](vlx_model::Id id) { return model.nodes[ix.nodes.at(id)].pos; };
  // The member is read along its chain of nodes, from the end of the first
  // listed bar that the second does not meet, whatever the direction each
  // bar is drawn in: against[k] marks a bar drawn from chain node k + 1 to
  // chain node k, read from its extremity.
  std::vector<vlx_model::Id> chain;
  std::vector<bool> against(pos.size(), false);
  const char* kNotLinked = "LTB: the member bars are not connected end-to-end (chain order matters): ";
  chain.push_back(first.n1);
  if (pos.size() > 1) {
    const vlx_model::Bar& second = model.bars[pos[1]];
    auto meets = [&](vlx_model::Id n) { return n == second.n1 || n == second.n2; };
    if (meets(first.n1) == meets(first.n2))
      return Err{refuse(vlx_text::format("{}bars {} and {}, listed one after the other, {}", kNotLinked, first.id,
                                         second.id, meets(first.n1) ? "join the same two nodes" : "share no node"))};
    if (meets(first.n1)) chain.front() = first.n2;
  }
  for (size_t k = 0; k < pos.size(); ++k) {
    const vlx_model::Bar& bar = model.bars[pos[k]];
    if (bar.n1 == chain.back()) {
      chain.push_back(bar.n2);
    } else if (bar.n2 == chain.back()) {
      against[k] = true;
      chain.push_back(bar.n1);
    } else {
      return Err{refuse(vlx_text::format("{}bar {} neither starts nor ends at node {}, where bar {} leaves the member",
                                         kNotLinked, bar.id, chain.back(), model.bars[pos[k - 1]].id))};
    }
  }
  const P3 d = sub(node_pos(chain.back()), node_pos(chain.front()));
  const double dl = norm(d);
  if (dl == 0.0) return Err{refuse("LTB: degenerate (zero-length) member bar")};
  const double t = 1e-9 * dl;
  std::vector<double> lengths;
  // +1 or -1 per bar: whether its depth axis points as the first bar's does
  // (its major-axis moment is then read as it is) or the other way (read
  // negated, the section being the same one seen from its other side).
  std::vector<double> moment_sign(pos.size(), 1.0);
  P3 depth0{};
  std::string turned_over;  // the bars that turn a monosymmetric section over against the first
  for (size_t k = 0; k < pos.size(); ++k) {
    const vlx_model::Bar& bar = model.bars[pos[k]];
    // The reduced model runs from node to node with forks at the end nodes;
    // a rigid offset would put part of that length in a rigid arm, which
    // turns with the node and carries the bar end sideways.
    for (const auto& e : {bar.ecc_or, bar.ecc_ex})
      if (e && (e->x != 0.0 || e->y != 0.0 || e->z != 0.0))
        return Err{refuse(vlx_text::format(
            "LTB: bar {} has rigid end offsets, which the reduced model (the member between its end nodes, held by "
            "forks there) does not represent; give the member its nodes at the ends of its flexible part",
            bar.id))};
    const P3 z = sub(node_pos(chain[k + 1]), node_pos(chain[k]));
    const double zl = norm(z);
    if (zl == 0.0) return Err{refuse("LTB: degenerate (zero-length) member bar")};
    if (norm(cross(d, z)) > t * zl) return Err{refuse("LTB: the member is not straight (its bars are not collinear)")};
    if (z.x * d.x + z.y * d.y + z.z * d.z <= 0.0)
      return Err{refuse(vlx_text::format("LTB: the member turns back on itself at node {}", chain[k]))};
    lengths.push_back(zl);

    auto bar_frame = vlx_elements::local_frame(node_pos(bar.n1), node_pos(bar.n2), bar.beta);
    if (!bar_frame) return Err{refuse("LTB: degenerate (zero-length) member bar")};
    const vlx_elements::Mat3 r = bar_frame->rotation();
    const P3 depth = major == 4 ? P3{r(2, 0), r(2, 1), r(2, 2)} : P3{-r(1, 0), -r(1, 1), -r(1, 2)};
    if (k == 0) depth0 = depth;
    const double c = depth.x * depth0.x + depth.y * depth0.y + depth.z * depth0.z;
    const bool way_differs = against[k] != against[0];
    if (std::abs(c) < 1.0 - 1e-9)
      return Err{refuse(vlx_text::format(
          "LTB: bar {} turns the section about the member's axis against bar {} (its local axes differ by its roll "
          "angle or the way it is drawn): the reduced model takes one section orientation along the member; {}",
          bar.id, first.id,
          way_differs ? vlx_text::format("draw it from node {} to node {}, the way bar {} runs, with its roll angle",
                                         bar.n2, bar.n1, first.id)
                      : vlx_text::format("give it the roll angle of bar {}", first.id)))};
    if (c < 0.0) {
      // Seen from its other side, a monosymmetric section has its larger
      // flange on the other side of the member: the member would change
      // its section along it.  Every such bar is named, the first bar
      // perhaps being the one drawn apart from the others.
      if (beta_x != 0.0 || y0 != 0.0)
        turned_over += vlx_text::format("{}{}", turned_over.empty() ? "" : ", ", bar.id);
      moment_sign[k] = -1.0;
    }
  }
  if (!turned_over.empty())
    return Err{refuse(vlx_text::format(
        "LTB: the member's monosymmetric section is turned over in bar(s) {} against bar {}: their local axes are "
        "turned over by the way they are drawn or their roll angle, so beta_x and the shear centre's offset point "
        "the other way there; draw them as bar {} is drawn (the same way along the member, the same roll angle), "
        "or bar {} as they are",
        turned_over, first.id, first.id, first.id))};
  // The member's own axes are those of a bar drawn along its chain from its
  // first node with the first bar's section orientation (its roll angle
  // negated where it is drawn the other way), so that the moment, beta_x
  // and y0 read in them, and the mode, are those of the member drawn
  // forwards whichever way its first bar is drawn.
  double member_sign = 1.0;
  {
    auto forwards = vlx_elements::local_frame(node_pos(chain[0]), node_pos(chain[1]),
                                              against[0] ? -first.beta : first.beta);
    if (!forwards) return Err{refuse("LTB: degenerate (zero-length) member bar")};
    const vlx_elements::Mat3 r = forwards->rotation();
    const P3 depth = major == 4 ? P3{r(2, 0), r(2, 1), r(2, 2)} : P3{-r(1, 0), -r(1, 1), -r(1, 2)};
    if (depth.x * depth0.x + depth.y * depth0.y + depth.z * depth0.z < 0.0) member_sign = -1.0;
  }
  for (double& sign : moment_sign) sign *= member_sign;

  // The reduced model holds w and phi at both member ends (fork supports):
  // an end the supports do not restrain that way would be given a restraint
  // the structure does not have.
  auto frame = vlx_elements::local_frame(node_pos(first.n1), node_pos(first.n2), first.beta);
  if (!frame) return Err{refuse("LTB: degenerate (zero-length) member bar")};
  const vlx_elements::Mat3 axes = frame->rotation();
  const std::array<double, 3> axis{axes(0, 0), axes(0, 1), axes(0, 2)};
  const int lateral_row = major == 5 ? 2 : 1;
  const std::array<double, 3> lateral{axes(lateral_row, 0), axes(lateral_row, 1), axes(lateral_row, 2)};
  const vlx_assembly::NodeRotations rotations = vlx_assembly::node_rotations(model, ix);
  for (vlx_model::Id end : {chain.front(), chain.back()}) {
    const bool holds_w = restrains(model, rotations, ix.nodes.at(end), end, lateral, 0);
    const bool holds_phi = restrains(model, rotations, ix.nodes.at(end), end, axis, 3);
    if (holds_w && holds_phi) continue;
    const char* missing = !holds_w && !holds_phi ? "its lateral displacement nor its twist"
                          : !holds_w             ? "its lateral displacement"
                                                 : "its twist";
    return Err{refuse(vlx_text::format(
        "LTB: member end node {} does not restrain {} \xe2\x80\x94 the reduced model has fork supports (lateral "
        "displacement and twist held by rigid supports at both member ends); a free or partly held end, such as a "
        "cantilever tip, is not supported",
        end, missing))};
  }

  auto solved = statics::solve_static(model);
  if (!solved) return Err{std::move(solved).error()};
  if (ref_case >= solved->cases.size())
    return Err{refuse(vlx_text::format("LTB: reference load case {} out of range", ref_case))};
  const statics::CaseResult& cr = solved->cases[ref_case];

  // The moment and axial force along each bar are read as every other
  // reader reads them, loads inside the bar included; where a load acts
  // inside an element (a point load kinks the moment diagram, a partial
  // load starts or ends) the element is integrated part by part between
  // those points.
  double member_length = 0.0;
  for (double zl : lengths) member_length += zl;
  LtbElements el;
  std::string read_error;
  auto read = [&](size_t bar, size_t component, double xi) {
    auto v = statics::case_force_at(cr, bar, component, std::clamp(xi, 0.0, 1.0));
    if (!v) {
      if (read_error.empty()) read_error = v.error().message();
      return 0.0;
    }
    return *v;
  };
  // The axial force at the ends of [a, b] of a bar, from the parabola
  // through its values at the quarter points: read inside, where an axial
  // point load at an end does not make it jump, and exact under uniform
  // loads (a constant force reads as itself).
  auto axial_ends = [&](size_t bar, double a, double b) {
    const double q1 = read(bar, 0, a + 0.25 * (b - a)), q2 = read(bar, 0, 0.5 * (a + b)),
                 q3 = read(bar, 0, a + 0.75 * (b - a));
    return std::pair<double, double>{3.0 * q1 - 3.0 * q2 + q3, q1 - 3.0 * q2 + 3.0 * q3};
  };
  for (size_t k = 0; k < pos.size(); ++k) {
    const double zl = lengths[k];
    // Abscissae along the member's run of the bar, 0 at chain node k, and
    // the bar's own xi at them.
    auto at = [&](double x) { return against[k] ? 1.0 - x : x; };
    auto moment = [&](double x) { return moment_sign[k] * read(pos[k], major, at(x)); };
    auto axial = [&](double x) { return read(pos[k], 0, at(x)); };
    std::vector<double> cuts;  // relative abscissae where something acts inside the bar
    if (const statics::SpanBar* span = cr.spans.find(pos[k]))
      for (const statics::SpanAction& act : span->actions) {
        for (double x : {act.lo, act.hi})
          if (x > 0.0 && x < 1.0) cuts.push_back(at(x));
        // A tendon force flow changes its formula at its knots.
        if (act.flow)
          for (const auto& pc : act.flow->pieces)
            if (pc.lo > 0.0 && pc.lo < 1.0) cuts.push_back(at(pc.lo));
      }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    size_t next_cut = 0;
    const double share = std::max(1.0, std::ceil(kMemberElems * zl / member_length * (1.0 - 1e-9)));
    const double per_bar = pos.size() <= kBarsAtFullCut ? std::min<double>(kElemsPerBar, share) : share;
    const int cut = static_cast<int>(per_bar);
    for (int l = 0; l < cut; ++l) {
      const double x0 = static_cast<double>(l) / per_bar;
      const double x1 = static_cast<double>(l + 1) / per_bar;
      const size_t e = el.length.size();
      el.length.push_back(zl / per_bar);
      el.ei_weak.push_back(ei_weak);
      el.gj.push_back(gj);
      el.ei_w.push_back(ei_w);
      el.r0_sq.push_back(r0_sq);
      el.beta_x.push_back(member_sign * beta_x);
      el.y0.push_back(member_sign * y0);
      el.m1.push_back(moment(x0));
      el.m2.push_back(moment(x1));
      el.n.push_back(axial((l + 0.5) / per_bar));
      const auto [n1, n2] = axial_ends(pos[k], at(x0), at(x1));
      el.n1.push_back(n1);
      el.n2.push_back(n2);
      while (next_cut < cuts.size() && cuts[next_cut] <= x0) ++next_cut;
      double a = x0;
      while (a < x1) {
        const double b = next_cut < cuts.size() && cuts[next_cut] < x1 ? cuts[next_cut++] : x1;
        const double ra = (a - x0) * per_bar, rb = b == x1 ? 1.0 : (b - x0) * per_bar;
        if (rb > ra) {
          const auto [n_a, n_b] = axial_ends(pos[k], at(a), at(b));
          el.parts.push_back({e, ra, rb, moment(a), moment(0.5 * (a + b)), moment(b), axial(0.5 * (a + b)), n_a, n_b});
        }
        a = b;
      }
    }
  }
  if (!read_error.empty()) return Err{refuse("LTB: " + read_error)};
  // On a monosymmetric section an axial force acts on the twist through the
  // shear centre's offset (Timoshenko and Gere's r0^2 (Pz - P)(PT - P) =
  // P^2 y0^2 under compression alone): a section that holds none is refused
  // rather than read as if its shear centre were its centroid.  An axial
  // force lost in the rounding of the moment's is no axial force.
  if (beta_x != 0.0 && !sc_depth) {
    double n_max = 0.0, m_max = 0.0;
    for (size_t e = 0; e < el.length.size(); ++e) {
      n_max = std::max({n_max, std::abs(el.n[e]), std::abs(el.n1[e]), std::abs(el.n2[e])});
      m_max = std::max({m_max, std::abs(el.m1[e]), std::abs(el.m2[e])});
    }
    for (const LtbElements::Part& p : el.parts) {
      n_max = std::max({n_max, std::abs(p.n), std::abs(p.n_a), std::abs(p.n_b)});
      m_max = std::max({m_max, std::abs(p.m_a), std::abs(p.m_c), std::abs(p.m_b)});
    }
    if (n_max * std::sqrt(r0_sq) > 1e-9 * m_max)
      return Err{refuse(vlx_text::format(
          "LTB: section {} is monosymmetric (beta_x = {}) and the member carries an axial force, which acts on its "
          "twist through the shear centre's offset from the centroid; the section holds none: give it to "
          "add_section as {} (the offset along local {}, the section's depth axis)",
          sec.id, beta_x, major == 4 ? "extz" : "exty", major == 4 ? "z" : "y"))};
  }
  std::vector<bool> mask(el.length.size() + 1, false);
  mask.front() = mask.back() = true;
  if (stop.requested()) return Err{AnalysisError::interrupted()};
  try {
    return ltb_solve(el, mask, mask, stop);
  } catch (const std::bad_alloc&) {
    const double nd = 4.0 * static_cast<double>(el.length.size()) + 4.0;
    throw vlx_base::OutOfMemory(vlx_text::format(
        "LTB: the member's {} elements do not fit in memory: its band matrices and Lanczos vectors need about {}",
        el.length.size(), vlx_base::bytes_text(kBytesPerDof * nd)));
  }
}

}  // namespace vlx_analysis::stability
