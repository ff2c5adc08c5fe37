// Spectral ordinates, per-mode peaks and the modal combination rules.
#include "analysis/dynamics/spectrum.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "analysis/dynamics/equal_modes.hpp"
#include "base/out_of_memory.hpp"
#include "base/panic.hpp"
#include "text/format.hpp"

namespace vlx_analysis::dynamics {

namespace {

// Two thirds serves both as the zero-period level of the Ec8Design ramp and as a decay exponent of
// the Ps92 design branches; five thirds is only an exponent.
constexpr double kTwoThirds = 2.0 / 3.0;
constexpr double kFiveThirds = 5.0 / 3.0;

// max(a, floor) that takes the floor when the comparison is undefined.
double at_least(double a, double floor) { return a > floor ? a : floor; }

// Linear interpolation between points in ascending order, held constant beyond both ends; an empty
// table gives 0. With points (0, 1) and (0.5, 3), x = 0.2 has weight 0.4 and gives 1.8. An
// infinite period takes the last ordinate.
double table_sa(const SpectrumTable& t, double x) {
  const auto& p = t.points;
  if (p.empty()) return 0.0;
  if (x <= p.front().first) return p.front().second;
  if (x >= p.back().first) return p.back().second;
  for (size_t k = 0; k + 1 < p.size(); ++k) {
    const auto [t0, a0] = p[k];
    const auto [t1, a1] = p[k + 1];
    if (t0 <= x && x <= t1) {
      const double span = t1 - t0;
      // A segment narrower than machine epsilon takes its left ordinate rather than dividing by a
      // span near zero.
      const double w = std::abs(span) < std::numeric_limits<double>::epsilon() ? 0.0 : (x - t0) / span;
      return a0 + (a1 - a0) * w;
    }
  }
  return p.back().second;
}

// Scales each mode to its own peak: the base shear is effective mass times Sa, the displacements
// are shape times participation times Sa / omega^2. With omega = 10, Sa = 2, effective mass 500
// and participation 3, the shear is 1000, Sd is 0.02 and the shape is multiplied by 0.06.
SpectralResponse peaks(const ModalResult& result, size_t dir, const Spectrum& spectrum) {
  if (dir >= 6) vlx_base::panic(vlx_text::format("response spectrum: direction {} is not a global DOF", dir));
  SpectralResponse r;
  r.modal_base_shears.reserve(result.modes.size());
  r.modal_displacements.reserve(result.modes.size());
  for (const VibrationMode& m : result.modes) {
    const double sa = spectrum.sa(m.period);
    double v = 0.0, sd = 0.0;
    // A mode with almost no stiffness has no usable Sa / omega^2. It still adds a zero shear and a
    // zero vector, so the responses stay aligned with the modes and with the order of the
    // correlation matrix.
    if (m.omega > 1e-9) {
      v = m.effective_mass[dir] * sa;
      sd = sa / (m.omega * m.omega);
    }
    const double scale = m.participation[dir] * sd;
    std::vector<double> u(m.shape.size());
    for (size_t k = 0; k < u.size(); ++k) u[k] = m.shape[k] * scale;
    r.modal_base_shears.push_back(v);
    r.modal_displacements.push_back(std::move(u));
  }
  return r;
}

double srss_of(const std::vector<double>& v) {
  double s = 0.0;
  for (double x : v) s += x * x;
  return std::sqrt(s);
}

// The CQC double sum of kBlock DOFs at once: each DOF keeps its own
// accumulator and the terms (v_i rho_ij) v_j in the order i outer, j inner,
// so every DOF gets the bits of CqcRho::combine on its own column, while the
// correlation matrix is streamed once per block instead of once per DOF and
// the independent accumulators fill the vector lanes.
constexpr size_t kBlock = 32;

void cqc_block(const std::vector<std::vector<double>>& u, const CqcRho& rho, size_t k0, size_t count, double* out) {
  const size_t n = u.size();
  // Sized for a full block even when `count` is smaller. The unused lanes stay zero, the inner
  // loops keep a fixed trip count, and only `count` results are written. For 70 DOFs the blocks
  // hold 32, 32 and 6.
  std::vector<double> col(n * kBlock, 0.0);  // col[i * kBlock + t] = u_i at DOF k0 + t
  for (size_t i = 0; i < n; ++i)
    for (size_t t = 0; t < count; ++t) col[i * kBlock + t] = k0 + t < u[i].size() ? u[i][k0 + t] : 0.0;
  double s[kBlock] = {};
  double vr[kBlock];
  for (size_t i = 0; i < n; ++i) {
    const double* vi = &col[i * kBlock];
    for (size_t j = 0; j < n; ++j) {
      const double r = rho.at(i, j);
      const double* vj = &col[j * kBlock];
      // The product with rho is formed first and kept apart, which fixes the rounding order that
      // CqcRho::combine also uses.
      for (size_t t = 0; t < kBlock; ++t) vr[t] = vi[t] * r;
      for (size_t t = 0; t < kBlock; ++t) s[t] += vr[t] * vj[t];
    }
  }
  // Rounding can leave a sum that should be zero slightly negative; it is cut to 0 before the
  // root.
  for (size_t t = 0; t < count; ++t) out[t] = std::sqrt(s[t] > 0.0 ? s[t] : 0.0);
}

// Combines the base shear and every DOF by the given matrix, or by SRSS
// over the groups of equal frequency (each group summed first).
void combine_into(SpectralResponse& r, const CqcRho* rho, const std::vector<double>& omegas,
                  vlx_base::StopCheck& stop) {
  // Groups are built only without a matrix, because the correlation matrices already account for
  // modes of one frequency.
  const FrequencyGroups groups = rho ? FrequencyGroups{} : equal_frequency_groups(omegas);
  if (!rho && !groups.all_single()) {
    std::vector<double> sums(groups.count);
    r.base_shear = srss_by_groups(r.modal_base_shears.data(), groups, sums.data());
  } else {
    r.base_shear = rho ? rho->combine(r.modal_base_shears) : srss_of(r.modal_base_shears);
  }
  // Without modes the base shear is 0 and `displacements` stays empty, since there is no shape to
  // take a length from.
  if (r.modal_displacements.empty()) return;
  const size_t n_full = r.modal_displacements.front().size();
  const size_t n = r.modal_displacements.size();
  r.displacements.assign(n_full, 0.0);
  if (rho) {
    // cqc_block indexes the matrix by mode number without a check of its own, so the orders must
    // agree before it runs.
    if (rho->order() != n)
      vlx_base::panic(
          vlx_text::format("CqcRho::combine: {} modal responses for a {}-mode correlation matrix", n, rho->order()));
    for (size_t k0 = 0; k0 < n_full; k0 += kBlock) {
      // On a stop the DOFs not yet reached keep the zeros assigned above. The result does not show
      // this; only `stop` tells that it is incomplete.
      if (stop.requested()) return;
      cqc_block(r.modal_displacements, *rho, k0, std::min(kBlock, n_full - k0), &r.displacements[k0]);
    }
    return;
  }
  std::vector<double> column(n), sums(groups.count);
  const bool single = groups.all_single();
  for (size_t k = 0; k < n_full; ++k) {
    // Polls once per 1024 DOFs, which keeps the cost of asking small beside the combination
    // itself.
    if (k % 1024 == 0 && stop.requested()) return;
    for (size_t i = 0; i < n; ++i) column[i] = k < r.modal_displacements[i].size() ? r.modal_displacements[i][k] : 0.0;
    r.displacements[k] = single ? srss_of(column) : srss_by_groups(column.data(), groups, sums.data());
  }
}

// The per-mode peak vectors (n_modes x n_full) and, for CQC, the
// correlation matrix (n_modes^2) held at once.
[[noreturn]] void spectrum_out_of_memory(const ModalResult& result, bool use_cqc) {
  // The sizes are multiplied as doubles, so the byte count cannot wrap as an integer product
  // could. For 1000 modes over 6000 DOFs it is 48e6 bytes of peaks, plus 8e6 for the matrix with
  // CQC.
  const double modes = static_cast<double>(result.modes.size());
  const double n_full = result.modes.empty() ? 0.0 : static_cast<double>(result.modes.front().shape.size());
  const double bytes = 8.0 * modes * n_full + (use_cqc ? 8.0 * modes * modes : 0.0);
  throw vlx_base::OutOfMemory(vlx_text::format(
      "response spectrum of {} modes over {} DOFs does not fit in memory: it needs {} ({})", result.modes.size(),
      result.modes.empty() ? 0 : result.modes.front().shape.size(), vlx_base::bytes_text(bytes),
      use_cqc ? "the per-mode peaks, 8 x modes x DOFs bytes, and the CQC correlation matrix, 8 x modes² bytes"
              : "the per-mode peaks, 8 x modes x DOFs bytes"));
}

}  // namespace

// Picks the formula by the alternative held in `v`. A table receives the period as given; the
// analytic spectra replace a negative or NaN period by 0. Their branches are tested in ascending
// order, so each corner period belongs to the branch on its left and tb <= tc <= td is expected.
double Spectrum::sa(double t) const {
  if (const auto* tab = std::get_if<SpectrumTable>(&v)) return table_sa(*tab, t);
  const double T = t > 0.0 ? t : 0.0;
  if (const auto* e = std::get_if<Ec8Elastic>(&v)) {
    // The ramp rises linearly from ag s at T = 0 to the plateau 2.5 ag s eta at tb. The later
    // branches join without a jump: at tc the factor tc / T is 1, and at td both decays give tc /
    // td.
    if (T <= e->tb) return e->ag * e->s * (1.0 + (T / e->tb) * (2.5 * e->eta - 1.0));
    if (T <= e->tc) return e->ag * e->s * 2.5 * e->eta;
    if (T <= e->td) return e->ag * e->s * 2.5 * e->eta * e->tc / T;
    return e->ag * e->s * 2.5 * e->eta * e->tc * e->td / (T * T);
  }
  if (const auto* d = std::get_if<Ec8Design>(&v)) {
    if (T <= d->tb) return d->ag * d->s * (kTwoThirds + (T / d->tb) * (2.5 / d->q - kTwoThirds));
    if (T <= d->tc) return d->ag * d->s * 2.5 / d->q;
    // The lower bound applies to the two decaying branches only and does not carry the factor s.
    // With beta = 0.2 and ag = 3, long periods never drop below 0.6, even an infinite one.
    const double floor = d->beta * d->ag;
    if (T <= d->td) return at_least(d->ag * d->s * (2.5 / d->q) * d->tc / T, floor);
    return at_least(d->ag * d->s * (2.5 / d->q) * d->tc * d->td / (T * T), floor);
  }
  const Ps92& p = std::get<Ps92>(v);
  if (!p.design) {
    if (T <= p.tb) return p.ag * (p.ra + (p.rm - p.ra) * T / p.tb);
    if (T <= p.tc) return p.ag * p.rm;
    if (T <= p.td) return p.ag * p.rm * p.tc / T;
    return p.ag * p.rm * p.tc * p.td / (T * T);
  }
  if (T <= p.tb) return p.ag * at_least(p.ra + (p.rm - p.ra) * T / p.tb, p.rm / p.q);
  if (T <= p.tc) return p.ag * p.rm;
  // Decays more slowly than the 1 / T of the other form: at T = 8 tc the factor is (1/8)^(2/3) =
  // 1/4. The last branch starts from the value reached at td, so the curve stays continuous there.
  if (T <= p.td) return p.ag * p.rm * std::pow(p.tc / T, kTwoThirds);
  return p.ag * p.rm * std::pow(p.tc / p.td, kTwoThirds) * std::pow(p.td / T, kFiveThirds);
}

// Surrounding blanks and letter case are ignored, so " s1 " matches S1, but a blank inside the
// name does not match. Any other name gives nullopt, which the caller has to handle.
std::optional<std::array<double, 5>> ps92_site_params(std::string_view site) {
  // The blanks are listed explicitly, so the result does not depend on the locale or on the sign
  // of `char`.
  const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!site.empty() && is_space(site.front())) site.remove_prefix(1);
  while (!site.empty() && is_space(site.back())) site.remove_suffix(1);
  std::string s(site);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (s == "S0") return std::array<double, 5>{0.15, 0.30, 2.67, 1.0, 2.5};
  if (s == "S1") return std::array<double, 5>{0.20, 0.40, 3.20, 1.0, 2.5};
  if (s == "S2") return std::array<double, 5>{0.30, 0.60, 3.85, 0.9, 2.25};
  if (s == "S3") return std::array<double, 5>{0.45, 0.90, 4.44, 0.8, 2.0};
  return std::nullopt;
}

// A build cut short by a stop holds rows never written: it is left of
// order 0, so nothing reads them.
CqcRho CqcRho::stopped_early(CqcRho r, vlx_base::StopCheck& stop) {
  // `stop` is asked again after the loop, so a request seen only here discards the matrix even if
  // its last row was written.
  if (stop.requested()) {
    r.n_ = 0;
    r.rho_.reset();
  }
  return r;
}

// Fills the full matrix for one damping ratio shared by all modes. With xi = 0.05, frequencies 10
// and 11 correlate at about 0.52, and 10 and 20 at about 0.018. With xi = 0 modes of different
// groups get 0, which leaves SRSS with each group summed.
CqcRho CqcRho::make(const std::vector<double>& omegas, double xi, vlx_base::StopCheck& stop) {
  CqcRho r;
  r.n_ = omegas.size();
  // The storage starts uninitialised, so each row must be written before it is read; stopped_early
  // covers the case where the loop ends before that.
  r.rho_ = std::make_unique_for_overwrite<double[]>(r.n_ * r.n_);
  // Modes of one frequency (equal_modes.hpp) correlate fully, as the
  // formula has them at q = 1 whatever xi: a pair the rounding of the solve
  // parts by more than a small xi would otherwise be squared apart, in the
  // basis the solve returned.
  const FrequencyGroups groups = equal_frequency_groups(omegas);
  for (size_t i = 0; i < r.n_ && !stop.requested(); ++i)
    for (size_t j = 0; j < r.n_; ++j) {
      const double wi = omegas[i], wj = omegas[j];
      double rho;
      if (groups.of[i] == groups.of[j]) {
        // Full correlation adds the responses with their signs: 3 and 4 combine to sqrt(9 + 16 + 2
        // * 12) = 7, not the 5 of uncorrelated modes, and 3 and -3 cancel.
        rho = 1.0;
      } else if (wj == 0.0) {
        // Avoids dividing by a zero frequency. The mirrored pair, with wi = 0 and wj > 0, has q =
        // 0 and also comes to 0, so the matrix stays symmetric.
        rho = wi == wj ? 1.0 : 0.0;
      } else {
        const double q = wi / wj;
        const double d = (1.0 + q) * (1.0 + q) * 4.0 * xi * xi * q + (1.0 - q * q) * (1.0 - q * q);
        // The denominator vanishes at q = 1 with no damping, where the quotient would be 0 / 0;
        // full correlation is taken instead.
        rho = d == 0.0 ? 1.0 : 8.0 * xi * xi * (1.0 + q) * std::pow(q, 1.5) / d;
      }
      r.rho_[i * r.n_ + j] = rho;
    }
  return stopped_early(std::move(r), stop);
}

CqcRho CqcRho::make_unequal(const std::vector<double>& omegas, const std::vector<double>& xis,
                            vlx_base::StopCheck& stop) {
  // The ratios are read by mode index, so a different length would pair them with the wrong modes
  // or run past the end.
  if (xis.size() != omegas.size())
    vlx_base::panic(vlx_text::format("CqcRho::new_unequal: {} modes but {} damping ratios", omegas.size(), xis.size()));
  CqcRho r;
  r.n_ = omegas.size();
  r.rho_ = std::make_unique_for_overwrite<double[]>(r.n_ * r.n_);
  // Der Kiureghian's correlation with each mode's own ratio: with
  // q = w_i / w_j the numerator pairs the ratio of mode j with 1 and that of
  // mode i with q.  Each pair is formed in one order (lower index first), so
  // rho_ij and rho_ji are the same bits.  Modes of one frequency
  // (equal_modes.hpp) take q = 1, as make does.
  const FrequencyGroups groups = equal_frequency_groups(omegas);
  for (size_t i = 0; i < r.n_ && !stop.requested(); ++i)
    for (size_t j = 0; j < r.n_; ++j) {
      const size_t a = std::min(i, j), b = std::max(i, j);
      const double wi = omegas[a], wj = omegas[b];
      const bool one_frequency = groups.of[a] == groups.of[b];
      double rho;
      if (wj == 0.0) {
        rho = wi == wj ? 1.0 : 0.0;
      } else {
        // Modes of one frequency correlate fully only if their ratios agree too: with q = 1 and
        // ratios 0.02 and 0.05 the result is about 0.90.
        const double q = one_frequency ? 1.0 : wi / wj, zi = xis[a], zj = xis[b];
        const double d = (1.0 - q * q) * (1.0 - q * q) + 4.0 * zi * zj * q * (1.0 + q * q) +
                         4.0 * (zi * zi + zj * zj) * q * q;
        rho = d == 0.0 ? 1.0 : 8.0 * std::sqrt(zi * zj) * (zj + q * zi) * std::pow(q, 1.5) / d;
      }
      r.rho_[i * r.n_ + j] = rho;
    }
  return stopped_early(std::move(r), stop);
}

double CqcRho::combine(const std::vector<double>& v) const {
  if (v.size() != n_)
    vlx_base::panic(
        vlx_text::format("CqcRho::combine: {} modal responses for a {}-mode correlation matrix", v.size(), n_));
  double s = 0.0;
  // The product associates from left to right, (v_i rho_ij) v_j. cqc_block repeats this order to
  // obtain the same bits, so a change to one has to be made in the other.
  for (size_t i = 0; i < n_; ++i)
    for (size_t j = 0; j < n_; ++j) s += v[i] * rho_[i * n_ + j] * v[j];
  return std::sqrt(s > 0.0 ? s : 0.0);
}

// Combines a single list of responses, building the matrix for this call alone. Returns nullopt on
// a stop; too few frequencies panic, and surplus ones are ignored.
std::optional<double> cqc(const std::vector<double>& vals, const std::vector<double>& omegas, double xi,
                          vlx_base::StopCheck& stop) {
  if (omegas.size() < vals.size())
    vlx_base::panic(vlx_text::format("cqc: {} responses need at least as many omegas (got {})", vals.size(),
                                     omegas.size()));
  // Cut to the number of responses because combine demands a matrix of exactly that order.
  const std::vector<double> w(omegas.begin(), omegas.begin() + static_cast<std::ptrdiff_t>(vals.size()));
  try {
    const CqcRho rho = CqcRho::make(w, xi, stop);
    // Must come before combine: a stopped build has order 0, and combine would panic on the size
    // mismatch.
    if (stop.requested()) return std::nullopt;
    return rho.combine(vals);
  } catch (const std::bad_alloc&) {
    const double n = static_cast<double>(vals.size());
    throw vlx_base::OutOfMemory(vlx_text::format(
        "cqc of {} values does not fit in memory: the correlation matrix needs {} (8 x n² bytes)", vals.size(),
        vlx_base::bytes_text(8.0 * n * n)));
  }
}

// Double sum with a correlation that depends on the duration `t_d`. Each term is computed on the
// fly, so no n x n matrix is stored. Returns nullopt on a stop, which is polled once per row.
std::optional<double> combine_double_sum(const std::vector<double>& vals, const std::vector<double>& omegas,
                                         const std::vector<double>& xis, double t_d, vlx_base::StopCheck& stop) {
  const size_t n = vals.size();
  if (omegas.size() < n || xis.size() < n)
    vlx_base::panic(vlx_text::format("combine_double_sum: {} responses need ≥{} omegas/xis (got {} / {})", n, n,
                                     omegas.size(), xis.size()));
  double s = 0.0;
  for (size_t i = 0; i < n; ++i) {
    if (stop.requested()) return std::nullopt;
    for (size_t j = 0; j < n; ++j) {
      const double wi = omegas[i], wj = omegas[j];
      double rho;
      // Without a positive duration or frequency the formula below would divide by zero or lose
      // its meaning. Such a pair correlates only if its frequencies are exactly equal.
      if (t_d <= 0.0 || wi <= 0.0 || wj <= 0.0) {
        rho = wj == wi ? 1.0 : 0.0;
      } else {
        // Each ratio is raised by 2 / (t_d w), which fades as the duration grows. With t_d = 10,
        // ratios of 0.05 and frequencies 10 and 12, the raised ratios are 0.07 and 0.0667, `e` is
        // 1.5, and rho is about 0.36.
        const double zi = xis[i] + 2.0 / (t_d * wi), zj = xis[j] + 2.0 / (t_d * wj);
        const double di = 1.0 - xis[i] * xis[i], dj = 1.0 - xis[j] * xis[j];
        // A ratio of 1 or more gives a damped frequency of 0 instead of the root of a negative
        // number.
        const double wdi = wi * std::sqrt(di > 0.0 ? di : 0.0), wdj = wj * std::sqrt(dj > 0.0 ? dj : 0.0);
        const double e = zi * wi + zj * wj;
        if (e != 0.0) {
          const double eps = (wdi - wdj) / e;
          rho = 1.0 / (1.0 + eps * eps);
        } else {
          rho = wdi == wdj ? 1.0 : 0.0;
        }
      }
      s += rho * vals[i] * vals[j];
    }
  }
  return std::sqrt(s > 0.0 ? s : 0.0);
}

// Takes no frequencies, so modes of equal frequency are not summed first, unlike the SRSS path of
// combine_into.
double srss(const std::vector<double>& vals) {
  // Negative zero is the neutral start of a floating-point sum; an empty list therefore returns
  // -0.0, which compares equal to 0.
  double s = -0.0;
  for (double x : vals) s += x * x;
  return std::sqrt(s);
}

// SRSS plus a cross term for each pair of close modes. Responses 3, 4, 5 at frequencies 10, 10.9,
// 20 give 50 + 2 * 12 = 74, whose root is about 8.60, since only the first pair lies within 10 %.
std::optional<double> combine_ten_percent(const std::vector<double>& vals, const std::vector<double>& omegas,
                                          vlx_base::StopCheck& stop) {
  if (omegas.size() < vals.size())
    vlx_base::panic(vlx_text::format("combine_ten_percent: {} responses need at least as many omegas (got {})",
                                     vals.size(), omegas.size()));
  double sum = -0.0;
  for (double v : vals) sum += v * v;
  for (size_t i = 0; i < vals.size(); ++i) {
    if (stop.requested()) return std::nullopt;
    for (size_t j = i + 1; j < vals.size(); ++j) {
      // fmin/fmax pass over a single NaN operand.
      const double lo = std::fmin(omegas[i], omegas[j]), hi = std::fmax(omegas[i], omegas[j]);
      // The gap is measured against the lower frequency, and requiring it to be positive keeps the
      // division valid. Each pair is visited once, hence the factor 2, and the absolute value
      // means a cross term never reduces the result.
      if (lo > 0.0 && (hi - lo) / lo <= 0.1) sum += 2.0 * std::abs(vals[i] * vals[j]);
    }
  }
  return std::sqrt(sum > 0.0 ? sum : 0.0);
}

// The largest magnitude counts in full and the others at 30 %. For 10, -4 and 2 the sum is 16 and
// the top 10, giving 0.3 * 6 + 10 = 11.8. One pass suffices, as the top is subtracted from the sum
// afterwards.
std::optional<double> combine_directional_30pct(const std::vector<double>& e, vlx_base::StopCheck& stop) {
  constexpr size_t kChunk = 65536;
  double sum = 0.0, top = 0.0;
  for (size_t k0 = 0; k0 < e.size(); k0 += kChunk) {
    // The first chunk runs without asking, so a list of up to 65536 values is answered even when a
    // stop is pending.
    if (k0 > 0 && stop.requested()) return std::nullopt;
    const size_t k1 = std::min(e.size(), k0 + kChunk);
    for (size_t k = k0; k < k1; ++k) {
      const double x = std::abs(e[k]);
      sum += x;
      if (x > top) top = x;
    }
  }
  if (e.empty()) return 0.0;
  return 0.3 * (sum - top) + top;
}

namespace {

// Peaks, then their combination (CQC with the correlation `make_rho` builds,
// or SRSS); running out of memory anywhere is reported with the sizes.
template <class MakeRho>
SpectralResponse combined_response(const ModalResult& result, size_t dir, const Spectrum& spectrum, bool use_cqc,
                                   MakeRho make_rho, vlx_base::StopCheck& stop) {
  // The peaks, the matrix and the combination all allocate inside this try, so a failure in any of
  // them is reported with the sizes of the whole problem.
  try {
    SpectralResponse r = peaks(result, dir, spectrum);
    const std::vector<double> omegas = mode_omegas(result);
    if (use_cqc) {
      const CqcRho rho = make_rho();
      // A stopped build leaves a matrix of order 0, on which combine_into would panic. The result
      // then goes back with its per-mode peaks but uncombined, and the caller must consult `stop`.
      if (!stop.requested()) combine_into(r, &rho, omegas, stop);
    } else {
      combine_into(r, nullptr, omegas, stop);
    }
    return r;
  } catch (const std::bad_alloc&) {
    spectrum_out_of_memory(result, use_cqc);
  }
}

}  // namespace

SpectralResponse response_spectrum(const ModalResult& result, size_t dir, const Spectrum& spectrum, bool use_cqc,
                                   double xi, vlx_base::StopCheck& stop) {
  // The matrix is passed as a callable and built only for CQC, after the peaks; with SRSS `xi` is
  // not read.
  return combined_response(
      result, dir, spectrum, use_cqc, [&] { return CqcRho::make(mode_omegas(result), xi, stop); }, stop);
}

SpectralResponse response_spectrum_modal_damping(const ModalResult& result, size_t dir, const Spectrum& spectrum,
                                                 const std::vector<double>& xis, bool use_cqc,
                                                 vlx_base::StopCheck& stop) {
  // Checked even for SRSS, which does not use the ratios, so a wrong list fails the same way under
  // either rule.
  if (xis.size() != result.modes.size())
    vlx_base::panic(vlx_text::format("response_spectrum_modal_damping: {} modes but {} damping ratios",
                                     result.modes.size(), xis.size()));
  return combined_response(result, dir, spectrum, use_cqc,
                           [&] { return CqcRho::make_unequal(mode_omegas(result), xis, stop); }, stop);
}

}  // namespace vlx_analysis::dynamics
