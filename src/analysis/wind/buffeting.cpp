// Spectral buffeting: station placement, the frequency loop, the statistics
// and the mean-wind solve, in that order.
#include "analysis/wind/buffeting.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "analysis/statics/static_pipeline.hpp"
#include "analysis/wind/bar_geometry.hpp"
#include "analysis/wind/mean_wind.hpp"
#include "analysis/wind/vertical.hpp"
#include "assembly/dof_map.hpp"
#include "elements/gauss_legendre.hpp"
#include "analysis/wind/wind_stations.hpp"
#include "model/validate.hpp"
#include "text/format.hpp"

namespace vlx_analysis::wind {

using K = WindError::Kind;
using vlx_base::Err;
using vlx_text::format;

std::optional<std::vector<double>> WindSpectralResult::psd_at(int64_t node, size_t component) const {
  const auto d = dof(node, component);
  if (!d) return std::nullopt;
  std::vector<double> out;
  out.reserve(psd.size());
  for (const auto& row : psd) out.push_back(row[*d]);
  return out;
}

std::vector<double> aero_damping_diag(const std::vector<StationPlacement>& placements,
                                      const std::vector<double>& omegas) {
  std::vector<double> out(omegas.size(), 0.0);
  for (size_t i = 0; i < omegas.size(); ++i) {
    if (!(omegas[i] > 1e-9)) continue;
    double c = 0.0;
    for (const auto& p : placements) {
      const auto& s = p.station;
      const double q = s.rho * 0.5 * s.point.u * s.b_ref * p.yaw;
      const auto& [pd, pl, pt] = p.modal_proj[i];
      c += q * pl * (s.coeffs.cd_slope * pd + s.coeffs.cl_slope * pl + s.b_ref * s.coeffs.cm_slope * pt) / p.length;
    }
    out[i] = c / (2.0 * omegas[i]);
  }
  return out;
}

namespace {

WindError text_error(K k, std::string t) { return WindError::with_text(k, std::move(t)); }

}  // namespace

namespace {

// r_q[i] += a_q s[i] for four distinct rows r_q, i ascending.
void axpy4(size_t len, const double* __restrict s, const double a[4], double* __restrict r0, double* __restrict r1,
           double* __restrict r2, double* __restrict r3) {
  const double a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];
  for (size_t i = 0; i < len; ++i) {
    const double v = s[i];
    r0[i] += a0 * v;
    r1[i] += a1 * v;
    r2[i] += a2 * v;
    r3[i] += a3 * v;
  }
}

// r_q[i] = r_q[i] + u_q p[i] + w_q q[i] for four distinct rows r_q.
void axpy4_pair(size_t len, const double* __restrict p, const double* __restrict q, const double u[4],
                const double w[4], double* __restrict r0, double* __restrict r1, double* __restrict r2,
                double* __restrict r3) {
  for (size_t i = 0; i < len; ++i) {
    const double pi = p[i], qi = q[i];
    r0[i] = r0[i] + u[0] * pi + w[0] * qi;
    r1[i] = r1[i] + u[1] * pi + w[1] * qi;
    r2[i] = r2[i] + u[2] * pi + w[2] * qi;
    r3[i] = r3[i] + u[3] * pi + w[3] * qi;
  }
}

}  // namespace

std::vector<std::vector<double>> resonance_points(const std::vector<double>& grid, const std::vector<double>& omegas,
                                                  const std::vector<double>& zetas) {
  std::vector<std::pair<double, size_t>> cand;
  const size_t ng = grid.size();
  if (ng >= 2) {
    const double lo = grid.front(), hi = grid.back();
    // The grid's own step about f (the nearest interval's).
    const auto step_at = [&](double f) {
      const size_t i = static_cast<size_t>(std::lower_bound(grid.begin(), grid.end(), f) - grid.begin());
      const size_t j = std::min(std::max<size_t>(i, 1), ng - 1);
      return grid[j] - grid[j - 1];
    };
    for (size_t m = 0; m < omegas.size(); ++m) {
      if (!(omegas[m] > 1e-9) || !finite_pos(zetas[m])) continue;
      const double fm = omegas[m] / 6.283185307179586;
      const double half = zetas[m] * fm;  // half the half-power width
      if (!finite_pos(half) || 0.5 * half >= step_at(fm)) continue;  // the grid resolves the peak
      // Outward from the peak: steps of half the half width, on which the
      // trapezoid rule takes a resonance peak to some 1e-5, then growing
      // with the distance (a tenth of it), until the grid's own step is as
      // fine.
      const auto add = [&](double f) {
        if (f > lo && f < hi) cand.emplace_back(f, m);
      };
      add(fm);
      for (double side : {-1.0, 1.0}) {
        double d = 0.0;
        for (int k = 0; k < 100000; ++k) {
          const double h = std::max(0.5 * half, 0.1 * d);
          d += h;
          const double f = fm + side * d;
          if (h >= step_at(f) || f <= lo || f >= hi) break;
          add(f);
        }
      }
    }
  }
  // A point on (or within rounding of) a grid point or of a point already
  // kept is dropped, so that every interval of the merged points is open.
  std::stable_sort(cand.begin(), cand.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<std::vector<double>> out(omegas.size());
  double last = -std::numeric_limits<double>::infinity();
  for (const auto& [f, m] : cand) {
    const size_t i = static_cast<size_t>(std::lower_bound(grid.begin(), grid.end(), f) - grid.begin());
    const double tol = 1e-12 * f;
    if ((i < ng && grid[i] - f <= tol) || (i > 0 && f - grid[i - 1] <= tol) || f - last <= tol) continue;
    out[m].push_back(f);
    last = f;
  }
  return out;
}

BelowGrid below_grid(const std::vector<double>& grid, const std::vector<WindPoint>& points,
                     const std::vector<double>& omegas, const std::vector<double>& zetas) {
  BelowGrid out;
  if (grid.empty()) return out;
  // Below a millionth of the lowest U / L, the scale of the spectra's knee,
  // both spectra are flat within some 1e-10, and the coherence of stations
  // up to a hundred length scales apart within 1e-4 (the band below carries
  // some 1e-6 of the variance).
  double knee = std::numeric_limits<double>::infinity();
  for (const WindPoint& p : points) knee = std::min(knee, p.u / std::max(p.l_u_x, p.l_w_x));
  const double flat = 1e-6 * knee;
  const double n0 = grid.front();
  size_t decades = 0;
  if (std::isfinite(flat) && flat > 0.0)
    while (decades < 40 && n0 * std::pow(10.0, -static_cast<double>(decades)) > flat) ++decades;
  // Panels in s = ln(n0 / n), where the integrand S(n) n ds is smooth: one
  // per decade, and, about each mode whose resonance peak reaches the band
  // (a mode below n0, or just above it), panels a quarter of its half-power
  // width wide at the peak (in s, that width is zeta), growing by 0.3 of
  // the distance from it, until they are a quarter of a decade wide.
  const double ln10 = std::log(10.0);
  const double s_end = ln10 * static_cast<double>(decades);
  std::vector<double> cuts;
  for (size_t d = 0; d <= decades; ++d) cuts.push_back(ln10 * static_cast<double>(d));
  for (size_t m = 0; m < omegas.size() && m < zetas.size(); ++m) {
    const double fm = omegas[m] / 6.283185307179586;
    if (!(omegas[m] > 1e-9) || !finite_pos(zetas[m]) || !finite_pos(fm)) continue;
    const double s_m = std::log(n0 / fm), h0 = 0.25 * zetas[m];
    const auto add = [&](double c) {
      if (c > 0.0 && c < s_end) cuts.push_back(c);
    };
    add(s_m);
    for (double side : {-1.0, 1.0}) {
      double dist = 0.0;
      for (int k = 0; k < 100000; ++k) {
        const double h = std::max(h0, 0.3 * dist);
        if (h >= 0.25 * ln10) break;
        dist += h;
        const double c = s_m + side * dist;
        if ((side < 0.0 && c <= 0.0) || (side > 0.0 && c >= s_end)) break;
        add(c);
      }
    }
  }
  std::sort(cuts.begin(), cuts.end());
  std::vector<double> edges;
  for (double c : cuts)
    if (edges.empty() || c - edges.back() > 1e-12 * ln10) edges.push_back(c);
  if (edges.size() >= 2 && edges.back() < s_end) edges.back() = s_end;
  // Each panel by Gauss-Legendre: 16 points within the two decades next to
  // the grid, where the spectra may still bend (their knee lies near U / L),
  // 8 further down.  Ascending in n: the panel farthest down first.
  for (size_t p = edges.size(); p-- > 1;) {
    const double lo = edges[p - 1], hi = edges[p];
    const bool near = lo < 2.0 * ln10;
    const size_t np = near ? vlx_elements::kGauss16Nodes.size() : vlx_elements::kGauss8Nodes.size();
    for (size_t i = np; i-- > 0;) {
      const double x = near ? vlx_elements::kGauss16Nodes[i] : vlx_elements::kGauss8Nodes[i];
      const double wt = near ? vlx_elements::kGauss16Weights[i] : vlx_elements::kGauss8Weights[i];
      const double sv = lo + (hi - lo) * x;
      const double n = n0 * std::exp(-sv);
      out.f.push_back(n);
      out.w.push_back((hi - lo) * wt * n);
    }
  }
  // Below the last decade the spectra are flat: the band from zero to it
  // is taken at the lowest point's value.
  out.tail = n0 * std::pow(10.0, -static_cast<double>(decades));
  return out;
}

vlx_base::Result<WindSpectralResult, WindError> spectral_buffeting_impl(
    const vlx_model::Model& model, const std::vector<dynamics::VibrationMode>& modes, const TurbulenceField& field,
    const WindField& aero, double zeta, double gust_period, bool aeroelastic, vlx_base::StopCheck& stop) {
  if (auto s = aero.validate(); !s) return Err{s.error()};
  if (auto s = field.validate(); !s) return Err{s.error()};
  if (!finite_pos(zeta))
    return Err{text_error(K::BuffetingParameter, format("modal damping zeta must be finite and > 0 (got {})", zeta))};
  if (!finite_pos(gust_period))
    return Err{text_error(K::BuffetingParameter,
                          format("gust reference period T must be finite and > 0 (got {})", gust_period))};
  if (field.grid.n_points < 2)
    return Err{text_error(K::BuffetingParameter,
                          format("frequency grid needs >= 2 points to integrate the response PSD (got {})",
                                 field.grid.n_points))};
  if (modes.empty())
    return Err{text_error(K::ModalBasisMismatch, "the modal basis is empty (run modal_analysis first)")};
  auto index = vlx_model::validate(model);
  if (!index) return Err{text_error(K::ModelNotValidated, index.error().message())};
  auto dofs = vlx_assembly::DofMap::build(model, *index);
  if (!dofs) return Err{text_error(K::ModelNotValidated, dofs.error().message())};
  const size_t dpn = dofs->dofs_per_node;
  const size_t n_full = dofs->n_full();
  for (size_t i = 0; i < modes.size(); ++i)
    if (modes[i].shape.size() != n_full)
      return Err{text_error(K::ModalBasisMismatch, format("mode {} shape has {} DOFs but the model has n_full = {}",
                                                          i, modes[i].shape.size(), n_full))};
  auto bars = wind_stations(model, *index, field, aero);
  if (!bars) return Err{bars.error()};
  const Vec3 wind_dir = *aero.direction_unit();  // wind_stations refused a degenerate one
  const Vec3 up = vertical_of(model).up();
  const AcrossWind across = across_wind(wind_dir, up);

  const size_t M = modes.size();
  std::vector<StationPlacement> placements;
  placements.reserve(bars->size());
  // Each station stands for its share of its bar's length, the modes read
  // there with the bar's own shape (the ends of its flexible part carried
  // over the rigid offsets); the shapes' end values are read once per bar.
  std::vector<BarEnds> ends(M);
  for (size_t s = 0; s < bars->size(); ++s) {
    const WindStation& ws = (*bars)[s];
    const WindFrame& wf = ws.frame;
    const double L = ws.length;
    if (s == 0 || ws.bar != (*bars)[s - 1].bar)
      for (size_t m = 0; m < M; ++m) ends[m] = bar_ends(modes[m].shape, ws.node_i * dpn, ws.node_j * dpn, *ws.bar, ws.flex);
    // The twist is counted about the wind frame's axis (the bar axis turned
    // to face the wind).
    const double facing = wf.axis[0] * ws.flex.ex[0] + wf.axis[1] * ws.flex.ex[1] + wf.axis[2] * ws.flex.ex[2] < 0.0
                              ? -1.0
                              : 1.0;
    StationPlacement pl;
    pl.station = ws.station;
    pl.modal_proj.resize(M);
    for (size_t m = 0; m < M; ++m) {
      const BarMotion mo = motion_at(ends[m], *ws.bar, ws.flex, ws.xi);
      double pd = 0.0, pl_ = 0.0;
      for (size_t c = 0; c < 3; ++c) pd += wf.drag_dir[c] * mo.t[c];
      for (size_t c = 0; c < 3; ++c) pl_ += wf.lift_dir[c] * mo.t[c];
      pl.modal_proj[m] = {L * pd, L * pl_, L * (facing * mo.twist)};
    }
    pl.length = L;
    pl.yaw = wf.yaw_factor;
    placements.push_back(std::move(pl));
  }

  const size_t N = placements.size(), n3 = 3 * N;
  std::vector<WindPoint> points;
  points.reserve(N);
  for (const auto& p : placements) points.push_back(p.station.point);
  // Phi^T, M x 3N.
  std::vector<double> phi_t(M * n3);
  for (size_t s = 0; s < N; ++s)
    for (size_t j = 0; j < 3; ++j)
      for (size_t m = 0; m < M; ++m) phi_t[m * n3 + 3 * s + j] = placements[s].modal_proj[m][j];

  WindSpectralResult out;
  out.frequencies = field.grid.frequencies();
  std::vector<double> omega(M);
  for (size_t m = 0; m < M; ++m) omega[m] = modes[m].omega;

  std::vector<double> zetas(M, zeta);
  if (aeroelastic) {
    const auto extra = aero_damping_diag(placements, omega);
    for (size_t m = 0; m < M; ++m) {
      zetas[m] = extra[m] + zeta;
      if (omega[m] > 1e-9 && !finite_pos(zetas[m])) {
        WindError e = WindError::with_value(K::AeroDampingNonPositive, zetas[m]);
        e.count = m;
        return Err{e};
      }
    }
  }

  // The variance and the crossing rate are integrated on the grid with
  // points added about each mode's resonance, which a grid of the user's
  // may step over, and carried below the grid's lowest frequency down to
  // zero (`below_grid`); the PSD is reported on the grid itself.
  const std::vector<double>& grid = out.frequencies;
  const BelowGrid low = below_grid(grid, points, omega, zetas);
  const size_t k_grid = low.f.size();  // the grid's first point in nk
  std::vector<double> nk = low.f;
  nk.insert(nk.end(), grid.begin(), grid.end());
  const std::vector<double> grid_w = trapezoid_weights(grid);
  const size_t K = nk.size();
  const std::vector<std::vector<double>> extra = resonance_points(grid, omega, zetas);
  // Each entry (a, b) of the modal response spectrum peaks at the modes a
  // and b alone: it is integrated by the trapezoid rule over the grid with
  // the points of those two modes.  The neighbours of grid point k among
  // mode m's points:
  constexpr double kInf = std::numeric_limits<double>::infinity();
  std::vector<double> nxt(M * K, kInf), prv(M * K, -kInf);
  for (size_t m = 0; m < M; ++m) {
    const auto& e = extra[m];
    if (e.empty()) continue;
    for (size_t k = 0; k < K; ++k) {
      const auto it = std::upper_bound(e.begin(), e.end(), nk[k]);
      if (it != e.end()) nxt[m * K + k] = *it;
      if (it != e.begin()) prv[m * K + k] = *(it - 1);
    }
  }
  const auto trapezoid_w = [&](size_t k) { return grid_w[k - k_grid]; };
  // Below the grid the band's own weights; on it, the trapezoid's between
  // the grid's points and those of modes a and b.
  const auto grid_weight = [&](size_t k, size_t a, size_t b) {
    if (k < k_grid) return k == 0 ? low.w[k] + low.tail : low.w[k];
    const double up = k + 1 < K ? nk[k + 1] : nk[k], down = k > k_grid ? nk[k - 1] : nk[k];
    const double hi = std::min({up, nxt[a * K + k], nxt[b * K + k]});
    const double lo = std::max({down, prv[a * K + k], prv[b * K + k]});
    const double w = hi == up && lo == down ? trapezoid_w(k) : 0.5 * (hi - lo);
    return k == 0 ? w + low.tail : w;
  };

  // DOFs that some mode moves; the others keep a zero PSD.
  std::vector<size_t> live;
  for (size_t dd = 0; dd < n_full; ++dd)
    for (size_t m = 0; m < M; ++m)
      if (modes[m].shape[dd] != 0.0) {
        live.push_back(dd);
        break;
      }
  const size_t n_live = live.size();
  std::vector<double> q_live(M * n_live);  // [mode][live DOF]
  for (size_t m = 0; m < M; ++m)
    for (size_t i = 0; i < n_live; ++i) q_live[m * n_live + i] = modes[m].shape[live[i]];

  // S_vv couples u with u and w with w only, and B_A's v column is zero, so
  // the products run over the u and w entries alone: the terms left out are
  // exact zeros and every remaining sum keeps its ascending order.
  std::vector<double> sig0(M * M, 0.0), sig2(M * M, 0.0);
  std::vector<double> xu(M * N), xw(M * N), xut(N * M), xwt(N * M), su(N * N), sw(N * N), yu(M * N), yw(M * N);
  std::vector<double> sqq(M * M), hre(M), him(M), inner(4 * n_live), acc(n_live);
  std::vector<double> scratch(4 * N), block(4 * M);  // the products of a zero weight; four rows of S_QQ
  // The force map, the stations' velocity spectra, the modal force weights
  // X and the modes' receptances at frequency n.
  // The modal force weights X = Phi^T B_A, the same at every frequency
  // (quasi-steady forces): B_A is block diagonal, so only each station's
  // own rows enter, its w column taken by the vertical gust's share in the
  // bar's section (wind_stations validated every station).
  {
    std::vector<std::array<double, 9>> blocks(N);
    const Vec3 gust = vertical_gust_direction(wind_dir, up);
    for (size_t st = 0; st < N; ++st) blocks[st] = gust_force_block((*bars)[st], wind_dir, gust);
    for (size_t m = 0; m < M; ++m)
      for (size_t st = 0; st < N; ++st)
        for (size_t c = 0; c < 3; c += 2) {
          double x = 0.0;
          for (size_t r = 0; r < 3; ++r) {
            const double bv = blocks[st][3 * r + c];
            if (bv != 0.0) x += phi_t[m * n3 + 3 * st + r] * bv;
          }
          const double yaw = placements[st].yaw;
          if (yaw != 1.0) x *= c == 0 ? yaw * yaw : yaw;
          (c == 0 ? xu : xw)[m * N + st] = x;
          (c == 0 ? xut : xwt)[st * M + m] = x;
        }
  }
  // The Davenport coherence of two stations decays with their weighted
  // separation across the wind, which no frequency changes.
  std::vector<double> apart(N * N);
  for (size_t j = 0; j < N; ++j)
    for (size_t l = 0; l < N; ++l) {
      const auto [dy, dz] = across_separation(across, points[j].pos, points[l].pos);
      const double a = field.c_y * dy, b = field.c_z * dz;
      apart[j * N + l] = std::sqrt(a * a + b * b);
    }
  std::vector<double> spec_u(N), spec_w(N);
  // The stations' velocity cross-spectra and the modes' receptances at
  // frequency n.
  const auto prepare = [&](double n) -> WindStatus {
    for (size_t j = 0; j < N; ++j) {
      const WindPoint& p = points[j];
      auto a = auto_spectrum(field.spectrum, VelocityComponent::U, n, p.u, p.sigma_u, p.l_u_x);
      if (!a) return Err{a.error()};
      auto b = auto_spectrum(field.spectrum, VelocityComponent::W, n, p.u, p.sigma_w, p.l_w_x);
      if (!b) return Err{b.error()};
      spec_u[j] = *a;
      spec_w[j] = *b;
    }
    for (size_t j = 0; j < N; ++j)
      for (size_t l = j; l < N; ++l) {
        const double coh = std::exp(-2.0 * n * apart[j * N + l] / (points[j].u + points[l].u));
        su[j * N + l] = su[l * N + j] = std::sqrt(spec_u[j] * spec_u[l]) * coh;
        sw[j * N + l] = sw[l * N + j] = std::sqrt(spec_w[j] * spec_w[l]) * coh;
      }
    average_over_cells(*bars, across, field.c_y, field.c_z, n, su, sw);
    const double W = n * 6.283185307179586;
    for (size_t m = 0; m < M; ++m) {
      if (omega[m] > 1e-9) {
        const double R = omega[m] * omega[m] - W * W;
        const double I = zetas[m] * (2.0 * W) * omega[m];
        const double D = R * R + I * I;
        hre[m] = R / D;
        him[m] = -I / D;
      } else {
        hre[m] = 0.0;
        him[m] = 0.0;
      }
    }
    return vlx_base::Unit{};
  };

  out.psd.reserve(nk.size());
  for (size_t k = 0; k < nk.size(); ++k) {
    if (stop.requested()) return Err{text_error(K::BuffetingParameter, "interrupted")};
    const double n = nk[k];
    if (auto st = prepare(n); !st) return Err{st.error()};
    // Y = X S_vv, inner index ascending; four modes per pass over a row of
    // S_vv (a zero weight adds nothing: its product goes to a scratch row).
    std::fill(yu.begin(), yu.end(), 0.0);
    std::fill(yw.begin(), yw.end(), 0.0);
    for (size_t m0 = 0; m0 < M; m0 += 4) {
      const size_t nm = std::min<size_t>(4, M - m0);
      for (size_t j = 0; j < N; ++j)
        for (size_t c = 0; c < 2; ++c) {
          const std::vector<double>& x = c == 0 ? xu : xw;
          std::vector<double>& y = c == 0 ? yu : yw;
          double* r[4];
          double a[4];
          for (size_t q = 0; q < 4; ++q) {
            a[q] = q < nm ? x[(m0 + q) * N + j] : 0.0;
            r[q] = a[q] != 0.0 ? &y[(m0 + q) * N] : &scratch[q * N];
          }
          axpy4(N, &(c == 0 ? su : sw)[j * N], a, r[0], r[1], r[2], r[3]);
        }
    }
    // S_QQ = Y X^T: per station the u term, then the w term; four rows per
    // pass over X.
    for (size_t a0 = 0; a0 < M; a0 += 4) {
      const size_t na = std::min<size_t>(4, M - a0);
      std::fill(block.begin(), block.end(), 0.0);
      double* r0 = block.data();
      for (size_t j = 0; j < N; ++j) {
        double y_u[4] = {}, y_w[4] = {};
        for (size_t q = 0; q < na; ++q) {
          y_u[q] = yu[(a0 + q) * N + j];
          y_w[q] = yw[(a0 + q) * N + j];
        }
        axpy4_pair(M, &xut[j * M], &xwt[j * M], y_u, y_w, r0, r0 + M, r0 + 2 * M, r0 + 3 * M);
      }
      std::copy(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(na * M), sqq.begin() + static_cast<std::ptrdiff_t>(a0 * M));
    }
    for (size_t a = 0; a < M; ++a)
      for (size_t b = 0; b < M; ++b) {
        const size_t i = a * M + b;
        sqq[i] = (hre[a] * hre[b] + him[a] * him[b]) * sqq[i];
        const double w = grid_weight(k, a, b);
        sig0[i] += w * sqq[i];
        sig2[i] += n * n * w * sqq[i];
      }
    if (k < k_grid) continue;  // below the grid: integrated, not reported
    // Row of the PSD: sum over a of phi_a(d) sum_b S_qq[a][b] phi_b(d), each
    // DOF's sums in ascending mode order, many DOFs at once.
    // Four modes a per pass over the shapes.
    std::fill(acc.begin(), acc.end(), 0.0);
    for (size_t a0 = 0; a0 < M; a0 += 4) {
      const size_t na = std::min<size_t>(4, M - a0);
      std::fill(inner.begin(), inner.end(), 0.0);
      double* in0 = inner.data();
      for (size_t b = 0; b < M; ++b) {
        double sv[4] = {};
        for (size_t q = 0; q < na; ++q) sv[q] = sqq[(a0 + q) * M + b];
        axpy4(n_live, &q_live[b * n_live], sv, in0, in0 + n_live, in0 + 2 * n_live, in0 + 3 * n_live);
      }
      for (size_t q = 0; q < na; ++q) {
        const double* qa = &q_live[(a0 + q) * n_live];
        const double* iq = in0 + q * n_live;
        for (size_t i = 0; i < n_live; ++i)
          if (qa[i] != 0.0) acc[i] += qa[i] * iq[i];
      }
    }
    std::vector<double> row(n_full, 0.0);
    for (size_t i = 0; i < n_live; ++i) row[live[i]] = acc[i];
    out.psd.push_back(std::move(row));
  }

  // The points added about each mode's resonance: there only the mode's row
  // of the modal force spectrum is formed, and each entry of that row (and
  // of its column) takes the point with its neighbours in the entry's own
  // points.
  std::vector<double> ra(N), rw(N), row(M);
  for (size_t a = 0; a < M; ++a) {
    const auto& e = extra[a];
    for (size_t i = 0; i < e.size(); ++i) {
      if (stop.requested()) return Err{text_error(K::BuffetingParameter, "interrupted")};
      const double n = e[i];
      if (auto st = prepare(n); !st) return Err{st.error()};
      std::fill(ra.begin(), ra.end(), 0.0);
      std::fill(rw.begin(), rw.end(), 0.0);
      for (size_t j = 0; j < N; ++j) {
        const double a_u = xu[a * N + j], a_w = xw[a * N + j];
        if (a_u != 0.0)
          for (size_t l = 0; l < N; ++l) ra[l] += a_u * su[j * N + l];
        if (a_w != 0.0)
          for (size_t l = 0; l < N; ++l) rw[l] += a_w * sw[j * N + l];
      }
      std::fill(row.begin(), row.end(), 0.0);
      for (size_t j = 0; j < N; ++j)
        for (size_t b = 0; b < M; ++b) {
          row[b] += ra[j] * xut[j * M + b];
          row[b] += rw[j] * xwt[j * M + b];
        }
      const size_t g = static_cast<size_t>(std::upper_bound(nk.begin(), nk.end(), n) - nk.begin());
      const double g_up = nk[g], g_down = nk[g - 1];  // the point lies strictly inside the grid
      const double own_up = i + 1 < e.size() ? e[i + 1] : kInf, own_down = i > 0 ? e[i - 1] : -kInf;
      for (size_t b = 0; b < M; ++b) {
        double up = std::min(g_up, own_up), down = std::max(g_down, own_down);
        if (b != a && !extra[b].empty()) {
          const auto& eb = extra[b];
          const auto it = std::upper_bound(eb.begin(), eb.end(), n);
          if (it != eb.end()) up = std::min(up, *it);
          if (it != eb.begin()) down = std::max(down, *(it - 1));
        }
        const double w = 0.5 * (up - down);
        const double v = (hre[a] * hre[b] + him[a] * him[b]) * row[b];
        sig0[a * M + b] += w * v;
        sig2[a * M + b] += n * n * w * v;
        if (b != a) {
          sig0[b * M + a] += w * v;
          sig2[b * M + a] += n * n * w * v;
        }
      }
    }
  }

  std::vector<double> q(n_full * M);
  for (size_t m = 0; m < M; ++m)
    for (size_t dd = 0; dd < n_full; ++dd) q[dd * M + m] = modes[m].shape[dd];
  out.rms.assign(n_full, 0.0);
  out.peak.assign(n_full, 0.0);
  out.peak_factor.assign(n_full, 0.0);
  out.nu.assign(n_full, 0.0);
  std::vector<double> qv(M);
  for (size_t dd = 0; dd < n_full; ++dd) {
    for (size_t m = 0; m < M; ++m) qv[m] = q[dd * M + m];
    const double m0 = quad_form(sig0, qv), m2 = quad_form(sig2, qv);
    const double sigma = std::sqrt(std::max(m0, 0.0));
    out.rms[dd] = sigma;
    if (m0 > 0.0) {
      const double nu = std::sqrt(std::max(m2, 0.0) / m0);
      out.nu[dd] = nu;
      if (nu * gust_period > 1.0) {
        const double s = std::sqrt(2.0 * std::log(nu * gust_period));
        const double g = s + 0.5772156649015329 / s;
        out.peak_factor[dd] = g;
        out.peak[dd] = g * sigma;
      }
    }
  }

  auto lc = mean_wind_only_loadcase(model, aero);
  if (!lc) return Err{lc.error()};
  vlx_model::Model copy = model;
  copy.load_cases.clear();
  copy.load_cases.push_back(std::move(*lc));
  auto sol = statics::solve_static(copy, stop);
  if (!sol) return Err{text_error(K::MeanSolveFailed, sol.error().message())};
  out.mean.assign(n_full, 0.0);
  for (const auto& nd : model.nodes) {
    const auto pos = vlx_model::lookup(index->nodes, nd.id);
    if (!pos) continue;
    for (size_t c = 0; c < 6; ++c)
      if (auto u = sol->node_disp(0, nd.id, c)) out.mean[*pos * dpn + c] = *u;
  }
  out.max.resize(n_full);
  out.min.resize(n_full);
  for (size_t dd = 0; dd < n_full; ++dd) {
    out.max[dd] = out.mean[dd] + out.peak[dd];
    out.min[dd] = out.mean[dd] - out.peak[dd];
  }
  for (const auto& nd : model.nodes)
    if (const auto pos = vlx_model::lookup(index->nodes, nd.id)) out.node_index[nd.id] = *pos;
  return out;
}

}  // namespace vlx_analysis::wind
