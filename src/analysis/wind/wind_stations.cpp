#include "analysis/wind/wind_stations.hpp"

#include <cmath>

#include "analysis/wind/bar_geometry.hpp"

namespace vlx_analysis::wind {

using vlx_base::Err;

vlx_base::Result<std::vector<WindStation>, WindError> wind_stations(const vlx_model::Model& model,
                                                                    const vlx_model::Index& index,
                                                                    const TurbulenceField& field,
                                                                    const WindField& aero) {
  if (auto s = aero.check_bars(model); !s) return Err{s.error()};
  const auto d = aero.direction_unit();
  if (!d) {
    const auto& v = aero.direction;
    return Err{WindError::with_value(WindError::Kind::DegenerateDirection,
                                     std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]))};
  }
  const NodePositions nodes = node_positions(model);
  std::vector<WindStation> out;
  for (const auto& bar : model.bars) {
    const AeroSection* sec = aero.aero_for(bar.id);
    if (!sec) continue;
    auto fr = flexible_geometry(nodes, bar);
    if (!fr) return Err{fr.error()};
    const vlx_model::Vec3 p1 = fr->p1, p2 = fr->p2;
    const auto wf = wind_frame(fr->ex, fr->ey, fr->ez, *d);
    if (!wf) continue;
    const auto k1 = vlx_model::lookup(index.nodes, bar.n1);
    const auto k2 = vlx_model::lookup(index.nodes, bar.n2);
    const size_t bar_no = out.empty() ? 0 : out.back().bar_no + 1;
    for (const BarStation& bs : bar_stations()) {
      const double xi = bs.xi;
      const Vec3 at{p1.x + xi * (p2.x - p1.x), p1.y + xi * (p2.y - p1.y), p1.z + xi * (p2.z - p1.z)};
      auto point = field.wind_point(aero.profile, at);
      if (!point) return Err{point.error()};
      WindStation ws;
      ws.station.point = *point;
      ws.station.coeffs = sec->coeffs_at(wf->alpha);
      ws.station.b_ref = sec->b_ref;
      ws.station.rho = aero.rho;
      if (auto s = ws.station.validate(); !s) return Err{s.error()};
      if (!k1) return Err{WindError::missing_node(bar.id, bar.n1)};
      if (!k2) return Err{WindError::missing_node(bar.id, bar.n2)};
      ws.frame = *wf;
      ws.length = fr->length * bs.share;
      ws.bar = &bar;
      ws.flex = *fr;
      ws.bar_no = bar_no;
      ws.xi = xi;
      ws.cell_lo = fr->length * bs.lo;
      ws.cell_hi = fr->length * bs.hi;
      ws.node_i = *k1;
      ws.node_j = *k2;
      ws.ecc_i = bar.ecc_or;
      ws.ecc_j = bar.ecc_ex;
      out.push_back(std::move(ws));
    }
  }
  if (out.empty()) {
    WindError e;
    e.kind = WindError::Kind::NoAeroSection;
    return Err{e};
  }
  return out;
}

namespace {

// (1 - exp(-t)) / t, 1 at t = 0.
double rise(double t) { return t < 1e-8 ? 1.0 - 0.5 * t : -std::expm1(-t) / t; }

// 2 (t - 1 + exp(-t)) / t^2: the mean of exp(-a |x - x'|) over a cell of
// length h with itself, t = a h.
double self_mean(double t) {
  if (t < 1e-3) return 1.0 - t / 3.0 + t * t / 12.0 - t * t * t / 60.0;
  return 2.0 * (t + std::expm1(-t)) / (t * t);
}

}  // namespace

void average_over_cells(const std::vector<WindStation>& stations, const AcrossWind& across, double c_y, double c_z,
                        double n, std::vector<double>& su, std::vector<double>& sw) {
  const size_t N = stations.size();
  std::vector<double> du(N), dw(N);  // the point spectra, before any is averaged
  for (size_t j = 0; j < N; ++j) du[j] = su[j * N + j], dw[j] = sw[j * N + j];
  for (size_t j = 0; j < N; ++j) {
    const WindStation& sj = stations[j];
    // The across-wind separations of two points of the bar per metre along it.
    const auto [ah, av] = across_separation(across, sj.flex.ex, Vec3{0.0, 0.0, 0.0});
    const double per_m = std::sqrt((c_y * ah) * (c_y * ah) + (c_z * av) * (c_z * av));
    for (size_t l = j; l < N && stations[l].bar_no == sj.bar_no; ++l) {
      const WindStation& sl = stations[l];
      const double a = 2.0 * n * per_m / (sj.station.point.u + sl.station.point.u);
      double coh = 0.0;
      if (l == j) {
        coh = self_mean(a * (sj.cell_hi - sj.cell_lo));
      } else {
        coh = std::exp(-a * (sl.cell_lo - sj.cell_hi)) * rise(a * (sj.cell_hi - sj.cell_lo)) *
              rise(a * (sl.cell_hi - sl.cell_lo));
      }
      su[j * N + l] = su[l * N + j] = std::sqrt(du[j] * du[l]) * coh;
      sw[j * N + l] = sw[l * N + j] = std::sqrt(dw[j] * dw[l]) * coh;
    }
  }
}

}  // namespace vlx_analysis::wind
