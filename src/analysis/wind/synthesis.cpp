// Wind synthesis and its spectral check.
//
// Work is split for speed without changing a single bit: the factors and the
// per-station cosine amplitudes are formed per frequency (each frequency is
// independent, its slot written by its own task) from the u and w blocks of
// the cross-spectral matrix built directly, and the histories are
// accumulated over blocks of time steps whose cos/sin tables are shared by
// every station.  Each sample still sums its terms in ascending frequency.
#include "analysis/wind/synthesis.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <optional>

#include "analysis/wind/fft.hpp"
#include "base/out_of_memory.hpp"
#include "pool/pool.hpp"
#include "solver/dense_cholesky.hpp"
#include "text/format.hpp"

namespace vlx_analysis::wind {

using K = WindError::Kind;
using vlx_text::format;

namespace {

constexpr double kSynthesisTwoPi = 6.283185307179586;

vlx_base::Err<WindError> synthesis_failure(K k, std::string text) { return {WindError::with_text(k, std::move(text))}; }

double phase_of(uint64_t base) {
  return (static_cast<double>(splitmix64_mix(base) >> 11) * 1.1102230246251565e-16) * kSynthesisTwoPi;
}

uint64_t base_w(uint64_t seed, uint64_t j, uint64_t k) {
  return seed + 0xa36a9465a325da06ULL + j * 0x9e3779b97f4a7c15ULL + k * 0xc2b2ae3d27d4eb4fULL;
}

std::vector<double> synthesis_frequencies(double dn, uint64_t n_freq) {
  std::vector<double> f(n_freq);
  for (uint64_t k = 0; k < n_freq; ++k) f[k] = static_cast<double>(k + 1) * dn;
  return f;
}

// Cosine amplitudes of one frequency: A[a] = amp sum_i L[a][i] cos(theta_i),
// B[a] = amp sum_i L[a][i] sin(theta_i), i ascending, exact zeros skipped.
// The semi-definite factor of a square block (the solver's Cholesky on its
// row-major storage).
Dense factor_psd(const Dense& s) {
  Dense l;
  l.rows = l.cols = s.rows;
  l.a = vlx_solver::cholesky_lower_psd(s.a, s.rows);
  return l;
}

void amplitudes(const Dense& l, const double* cos_t, const double* sin_t, double amp, double* a_out,
                double* b_out) {
  const size_t n = l.rows;
  for (size_t a = 0; a < n; ++a) {
    double sa = 0.0, sb = 0.0;
    for (size_t i = 0; i <= a; ++i) {
      const double lv = l(a, i);
      if (lv == 0.0) continue;
      sa += lv * cos_t[i];
      sb += lv * sin_t[i];
    }
    a_out[a] = amp * sa;
    b_out[a] = amp * sb;
  }
}

// The u and w blocks of cross_spectral_velocity at frequency n share their
// coherence: S_c(j, k) = sqrt(S_c(j) S_c(k)) Coh_jk, so that both factor as
// diag(sqrt(S_c)) times the factor of the coherence.  The coherence's lower
// triangle (all the factor reads) and the point spectra.
struct ComponentBlocks {
  Dense coherence;
  std::vector<double> su, sw;
};

vlx_base::Result<ComponentBlocks, WindError> component_blocks(const StochasticWindField& f, double n) {
  if (!finite_pos(n))
    return synthesis_failure(K::WindPointInconsistent, format("frequency n must be finite and > 0 (got {})", n));
  const size_t np = f.points.size();
  ComponentBlocks out{Dense(np, np), std::vector<double>(np), std::vector<double>(np)};
  for (size_t j = 0; j < np; ++j) {
    const WindPoint& p = f.points[j];
    VLX_TRY(a, auto_spectrum(f.spectrum, VelocityComponent::U, n, p.u, p.sigma_u, p.l_u_x));
    VLX_TRY(b, auto_spectrum(f.spectrum, VelocityComponent::W, n, p.u, p.sigma_w, p.l_w_x));
    out.su[j] = a;
    out.sw[j] = b;
  }
  const AcrossWind across = across_wind(f.direction, f.up);
  for (size_t j = 0; j < np; ++j) {
    for (size_t k = 0; k <= j; ++k) {
      const WindPoint& pj = f.points[j];
      const WindPoint& pk = f.points[k];
      const auto [dy, dz] = across_separation(across, pj.pos, pk.pos);
      VLX_TRY(coh, davenport_coherence(n, dy, dz, pj.u, pk.u, f.c_y, f.c_z));
      if (!f.cells.empty() && f.cells[j].line == f.cells[k].line)
        out.coherence(j, k) =
            line_cell_coherence(f.cells[j], f.cells[k], j == k, pj.u, pk.u, across, f.c_y, f.c_z, n);
      else
        out.coherence(j, k) = coh;
    }
  }
  return out;
}

// u[b] and w[b] of one station over a block of nb steps: each sample sums
// (cos A - B sin) over k ascending from 0.0.  Eight samples at a time stay in
// registers while k runs, so the tables are read once per eight samples.
void accumulate_block(const double* amp4, size_t nf, const double* ct, const double* st, size_t nb, double* u,
                      double* w) {
  const double* au = amp4;
  const double* bu = amp4 + nf;
  const double* aw = amp4 + 2 * nf;
  const double* bw = amp4 + 3 * nf;
  constexpr size_t kLanes = 8;
  size_t b0 = 0;
  for (; b0 + kLanes <= nb; b0 += kLanes) {
    double su[kLanes] = {}, sw[kLanes] = {};
    for (size_t k = 0; k < nf; ++k) {
      const double* c = ct + k * nb + b0;
      const double* s = st + k * nb + b0;
      const double xa = au[k], xb = bu[k], ya = aw[k], yb = bw[k];
      for (size_t i = 0; i < kLanes; ++i) {
        su[i] += c[i] * xa - xb * s[i];
        sw[i] += c[i] * ya - yb * s[i];
      }
    }
    for (size_t i = 0; i < kLanes; ++i) {
      u[b0 + i] = su[i];
      w[b0 + i] = sw[i];
    }
  }
  for (size_t b = b0; b < nb; ++b) {
    double su = 0.0, sw = 0.0;
    for (size_t k = 0; k < nf; ++k) {
      su += ct[k * nb + b] * au[k] - bu[k] * st[k * nb + b];
      sw += ct[k * nb + b] * aw[k] - bw[k] * st[k * nb + b];
    }
    u[b] = su;
    w[b] = sw;
  }
}

}  // namespace

uint64_t splitmix64_mix(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

double phase_w(uint64_t seed, uint64_t j, uint64_t k) { return phase_of(base_w(seed, j, k)); }
double phase_u(uint64_t seed, uint64_t j, uint64_t k) {
  return phase_of(base_w(seed, j, k) + 0x2e4ab5cd2e6d12fdULL);
}

WindStatus StochasticWindField::validate() const {
  if (points.empty()) return synthesis_failure(K::SynthesisGrid, "at least one wind station (point) is required");
  for (const WindPoint& p : points)
    if (auto s = p.validate(); !s) return s;
  if (auto s = CoherenceCoeffs{c_y, c_z}.validate(); !s) return s;
  if (!finite_pos(n_up)) return synthesis_failure(K::SynthesisGrid, format("cutoff n_up must be finite and > 0 (got {})", n_up));
  if (n_freq < 1) return synthesis_failure(K::SynthesisGrid, "n_freq (number of frequency intervals) must be >= 1");
  if (!cells.empty() && cells.size() != points.size())
    return synthesis_failure(K::SynthesisGrid,
                format("one coherence cell per point is needed (got {} for {} points)", cells.size(), points.size()));
  return vlx_base::Unit{};
}

namespace {

vlx_base::Result<WindHistories, WindError> synthesize(const StochasticWindField& field, uint64_t seed,
                                                      uint64_t n_steps, double dt, vlx_base::StopCheck& stop);

}  // namespace

vlx_base::Result<WindHistories, WindError> synthesize_wind(const StochasticWindField& field, uint64_t seed,
                                                           uint64_t n_steps, double dt, vlx_base::StopCheck& stop) {
  if (auto s = field.validate(); !s) return vlx_base::Err{s.error()};
  if (!finite_pos(dt)) return synthesis_failure(K::SynthesisGrid, format("time step dt must be finite and > 0 (got {})", dt));
  if (n_steps < 1) return synthesis_failure(K::SynthesisGrid, "n_steps must be >= 1");
  // Per station: two histories of n_steps samples; per frequency and
  // station: four amplitudes.
  const double np = static_cast<double>(field.points.size());
  const double cap = static_cast<double>(std::vector<double>().max_size());
  if (static_cast<double>(field.n_freq) * 4.0 * np > cap)
    return synthesis_failure(K::SynthesisGrid, format("n_freq {} is too large: its amplitude tables cannot be sized", field.n_freq));
  if (static_cast<double>(n_steps) > cap)
    return synthesis_failure(K::SynthesisGrid, format("n_steps {} is too large: a history cannot be sized", n_steps));
  try {
    return synthesize(field, seed, n_steps, dt, stop);
  } catch (const std::bad_alloc&) {
    const double bytes = 8.0 * np * (2.0 * static_cast<double>(n_steps) + 8.0 * static_cast<double>(field.n_freq));
    throw vlx_base::OutOfMemory(format(
        "synthesize_wind: {} stations over n_steps {} and n_freq {} do not fit in memory: the histories and "
        "amplitudes need {}",
        field.points.size(), n_steps, field.n_freq, vlx_base::bytes_text(bytes)));
  }
}

namespace {

vlx_base::Result<WindHistories, WindError> synthesize(const StochasticWindField& field, uint64_t seed,
                                                      uint64_t n_steps, double dt, vlx_base::StopCheck& stop) {
  const auto interrupted = [] { return synthesis_failure(K::SynthesisGrid, "interrupted"); };
  const size_t np = field.points.size();
  const size_t nf = static_cast<size_t>(field.n_freq);
  const double dn = field.n_up / static_cast<double>(field.n_freq);
  const std::vector<double> freqs = synthesis_frequencies(dn, field.n_freq);
  const double amp = std::sqrt(2.0 * dn);

  // Per frequency k: factor both component blocks and form every station's
  // amplitudes.  coef[k] holds Au, Bu, Aw, Bw, each over the stations.
  std::vector<std::vector<double>> coef(nf);
  std::vector<std::optional<WindError>> errs(nf);
  // Groups of frequencies, each k into its own slot: the same bits whatever
  // the grouping, with a stop check between groups.
  constexpr size_t kGroup = 256;
  for (size_t g0 = 0; g0 < nf; g0 += kGroup) {
    if (stop.requested()) return interrupted();
    vlx_pool::parallel_for(std::min(kGroup, nf - g0), [&](size_t kk) {
      const size_t k = g0 + kk;
      auto blocks = component_blocks(field, freqs[k]);
      if (!blocks) {
        errs[k] = blocks.error();
        return;
      }
      std::vector<double> cu(np), su(np), cw(np), sw(np);
      for (size_t j = 0; j < np; ++j) {
        const double tu = phase_u(seed, j, k), tw = phase_w(seed, j, k);
        cu[j] = std::cos(tu), su[j] = std::sin(tu);
        cw[j] = std::cos(tw), sw[j] = std::sin(tw);
      }
      std::vector<double>& c = coef[k];
      c.assign(4 * np, 0.0);
      const Dense l = factor_psd(blocks->coherence);
      amplitudes(l, cu.data(), su.data(), amp, &c[0], &c[np]);
      amplitudes(l, cw.data(), sw.data(), amp, &c[2 * np], &c[3 * np]);
      for (size_t a = 0; a < np; ++a) {
        const double du = std::sqrt(blocks->su[a]), dw = std::sqrt(blocks->sw[a]);
        c[a] *= du;
        c[np + a] *= du;
        c[2 * np + a] *= dw;
        c[3 * np + a] *= dw;
      }
    });
  }
  for (auto& e : errs)
    if (e) return vlx_base::Err{std::move(*e)};

  WindHistories h;
  h.frequencies = freqs;
  h.u.assign(np, std::vector<double>(n_steps, 0.0));
  h.w.assign(np, std::vector<double>(n_steps, 0.0));
  for (const WindPoint& p : field.points) h.positions.push_back(p.pos);
  h.dt = dt;
  h.n_steps = n_steps;
  h.dn = dn;

  // Station-major amplitudes: Au, Bu, Aw, Bw of station a over k.
  std::vector<double> amps(4 * np * nf);
  for (size_t k = 0; k < nf; ++k)
    for (size_t a = 0; a < np; ++a)
      for (size_t c = 0; c < 4; ++c) amps[(4 * a + c) * nf + k] = coef[k][c * np + a];
  coef.clear();

  // Blocks of steps whose cos/sin tables (frequency-major) stay near 1 MB.
  const size_t block = std::clamp<size_t>(65536 / std::max<size_t>(nf, 1), 16, 4096);
  std::vector<double> ct, st;
  for (uint64_t s0 = 0; s0 < n_steps; s0 += block) {
    if (stop.requested()) return interrupted();
    const size_t nb = static_cast<size_t>(std::min<uint64_t>(block, n_steps - s0));
    ct.resize(nf * nb);
    st.resize(nf * nb);
    vlx_pool::parallel_for_chunked(nf, 16, [&](size_t k0, size_t k1) {
      for (size_t k = k0; k < k1; ++k) {
        const double om = freqs[k] * kSynthesisTwoPi;
        for (size_t b = 0; b < nb; ++b) {
          const double t = static_cast<double>(s0 + b) * dt;
          ct[k * nb + b] = std::cos(om * t);
          st[k * nb + b] = std::sin(om * t);
        }
      }
    });
    vlx_pool::parallel_for_chunked(np, 1, [&](size_t a0, size_t a1) {
      for (size_t a = a0; a < a1; ++a)
        accumulate_block(&amps[4 * a * nf], nf, ct.data(), st.data(), nb, h.u[a].data() + s0, h.w[a].data() + s0);
    });
  }
  return h;
}

}  // namespace

vlx_base::Result<PsdCheck, WindError> check_synthesized_psd(const WindHistories& hist,
                                                            const StochasticWindField& field) {
  if (auto s = field.validate(); !s) return vlx_base::Err{s.error()};
  const size_t np = field.points.size();
  if (hist.u.size() != np || hist.w.size() != np)
    return synthesis_failure(K::SynthesisGrid, format("history station count (u {}, w {}) does not match the field ({})",
                                         hist.u.size(), hist.w.size(), np));
  const double dn = field.n_up / static_cast<double>(field.n_freq);
  PsdCheck out;
  out.frequencies = synthesis_frequencies(dn, field.n_freq);
  const size_t nf = out.frequencies.size();
  // The estimate at f_k is the power of the record's cosine at f_k, 2|X|^2/N^2
  // (its mean square over the record, whatever the record's length), spread
  // over the band dn that line stands for in the synthesis.  A record shorter
  // than one period 1/dn cannot resolve dn: its lines spread over its own
  // resolution 1/(N dt) instead.
  auto estimate = [&](const std::vector<double>& x, double f) {
    if (x.empty()) return 0.0;
    const double nd = static_cast<double>(x.size());
    const double w = (f * kSynthesisTwoPi) * hist.dt;
    double re = 0.0, im = 0.0;
    for (size_t i = 0; i < x.size(); ++i) {
      const double arg = static_cast<double>(i) * w;
      re += x[i] * std::cos(arg);
      im -= x[i] * std::sin(arg);
    }
    const double band = std::max(dn, 1.0 / (nd * hist.dt));
    return (re * re + im * im) * (2.0 / (nd * nd)) / band;
  };
  for (size_t j = 0; j < np; ++j) {
    const WindPoint& p = field.points[j];
    std::vector<double> tu(nf), eu(nf), tw(nf), ew(nf);
    for (size_t k = 0; k < nf; ++k) {
      const double f = out.frequencies[k];
      VLX_TRY(a, auto_spectrum(field.spectrum, VelocityComponent::U, f, p.u, p.sigma_u, p.l_u_x));
      VLX_TRY(b, auto_spectrum(field.spectrum, VelocityComponent::W, f, p.u, p.sigma_w, p.l_w_x));
      tu[k] = a;
      tw[k] = b;
      eu[k] = estimate(hist.u[j], f);
      ew[k] = estimate(hist.w[j], f);
    }
    out.target_u.push_back(std::move(tu));
    out.estimate_u.push_back(std::move(eu));
    out.target_w.push_back(std::move(tw));
    out.estimate_w.push_back(std::move(ew));
  }
  return out;
}

std::optional<std::vector<std::pair<double, double>>> periodogram(const std::vector<double>& x, double dt,
                                                                  vlx_base::StopCheck& stop) {
  const size_t n = x.size();
  if (n == 0 || !finite_pos(dt)) return std::vector<std::pair<double, double>>{};
  std::vector<std::complex<double>> z;
  if (!dft_real_forward(x, z, stop)) return std::nullopt;
  const double nd = static_cast<double>(n);
  std::vector<std::pair<double, double>> out;
  out.reserve(n / 2 + 1);
  for (size_t k = 0; k <= n / 2; ++k) {
    const double f = static_cast<double>(k) / (dt * nd);
    const double c = (k == 0 || (n % 2 == 0 && k == n / 2)) ? dt : 2.0 * dt;
    out.emplace_back(f, std::norm(z[k]) * (c / nd));
  }
  return out;
}

}  // namespace vlx_analysis::wind
