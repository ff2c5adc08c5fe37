/*
 * Spreads the wind over a model's bars as a flat list of stations, and forms from each station the
 * gust forces and coherence cells that a spectral analysis needs. wind_stations checks the input,
 * then appends the stations bar by bar, so those of one bar are consecutive and share a bar_no;
 * average_over_cells depends on that order. vertical_gust_direction gives the gust vector that
 * gust_force_block takes, and vertical_gust_share splits it on the station's frame. Stations point
 * into the model's bars, so the model must outlive them and its bar list must not be reallocated.
 */
#include "analysis/wind/wind_stations.hpp"

#include <algorithm>
#include <cmath>

#include "analysis/wind/bar_geometry.hpp"
#include "analysis/wind/vertical.hpp"

namespace vlx_analysis::wind {

using vlx_base::Err;

vlx_base::Result<std::vector<WindStation>, WindError> wind_stations(const vlx_model::Model& model,
                                                                    const vlx_model::Index& index,
                                                                    const TurbulenceField& field,
                                                                    const WindField& aero) {
  if (auto s = aero.check_bars(model); !s) return Err{s.error()};
  // The intensities of the turbulence are read on the profile's terrain.
  if (auto s = check_terrain(aero.profile, field.i_u, "I_u: "); !s) return Err{s.error()};
  if (auto s = check_terrain(aero.profile, field.i_w, "I_w: "); !s) return Err{s.error()};
  const auto d = aero.direction_unit();
  if (!d) {
    const auto& v = aero.direction;
    return Err{WindError::with_value(WindError::Kind::DegenerateDirection,
                                     std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]))};
  }
  const NodePositions nodes = node_positions(model);
  const Vertical vertical = vertical_of(model);
  std::vector<WindStation> out;
  for (const auto& bar : model.bars) {
    const AeroSection* sec = aero.aero_for(bar.id);
    // A bar with neither its own section nor a default takes no wind. The test comes before the
    // geometry is formed, so a geometry error in such a bar is not reported.
    if (!sec) continue;
    auto fr = flexible_geometry(nodes, bar);
    if (!fr) return Err{fr.error()};
    const vlx_model::Vec3 p1 = fr->p1, p2 = fr->p2;
    const auto wf = wind_frame_of(vertical, *fr, bar.beta, *d);
    // The wind blows along this bar, so it has no incidence and gets no stations.
    if (!wf) continue;
    const auto k1 = vlx_model::lookup(index.nodes, bar.n1);
    const auto k2 = vlx_model::lookup(index.nodes, bar.n2);
    // Numbers only the bars that give stations, without gaps: if the second of three bars is
    // skipped, the others get 0 and 1. It must be read before the station loop, since out.back()
    // is this same bar after the first push.
    const size_t bar_no = out.empty() ? 0 : out.back().bar_no + 1;
    for (const BarStation& bs : bar_stations()) {
      const double xi = bs.xi;
      const Vec3 at{p1.x + xi * (p2.x - p1.x), p1.y + xi * (p2.y - p1.y), p1.z + xi * (p2.z - p1.z)};
      // The height is passed beside the position because it is the Y coordinate in a plane model
      // and Z otherwise.
      auto point = field.wind_point(aero.profile, at, vertical.height(at));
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
      // The cell's bounds are stored as lengths, not fractions: on a bar of length 10, a cell from
      // 0.25 to 0.5 becomes 2.5 to 5.
      ws.cell_lo = fr->length * bs.lo;
      ws.cell_hi = fr->length * bs.hi;
      ws.node_i = *k1;
      ws.node_j = *k2;
      ws.ecc_i = bar.ecc_or;
      ws.ecc_j = bar.ecc_ex;
      out.push_back(std::move(ws));
    }
  }
  // Also reached when each bar that has a section lies along the wind.
  if (out.empty()) {
    WindError e;
    e.kind = WindError::Kind::NoAeroSection;
    return Err{e};
  }
  return out;
}

// Removes from up its part along d and scales the rest to length 1, so d must be a unit vector.
// For d = (0.6, 0, 0.8) and up = Z, along is 0.8, the rest (-0.48, 0, 0.36) has norm 0.6, and the
// result is (-0.8, 0, 0.6).
Vec3 vertical_gust_direction(const Vec3& d, const Vec3& up) {
  const double along = up[0] * d[0] + up[1] * d[1] + up[2] * d[2];
  const Vec3 g{up[0] - along * d[0], up[1] - along * d[1], up[2] - along * d[2]};
  const double n = std::sqrt(g[0] * g[0] + g[1] * g[1] + g[2] * g[2]);
  // A wind along the vertical leaves nothing to scale, so a direction across the wind is taken
  // instead.
  if (!(n >= 1e-12)) return across_wind(d, up).v;
  return {g[0] / n, g[1] / n, g[2] / n};
}

GustShare vertical_gust_share(const WindFrame& wf, const Vec3& d, const Vec3& gust) {
  const auto dot = [](const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
  const double along_axis = dot(gust, wf.axis);
  GustShare g;
  // Along the flow: the gust on the wind's part across the bar, (d - (d.e) e)
  // / yaw, formed from the products that are zero on a deck bar under a
  // horizontal wind (the gust across the wind, the bar across the vertical),
  // so that its share there is 0 to the last bit.
  g.along = (dot(gust, d) - dot(d, wf.axis) * along_axis) / wf.yaw_factor;
  // For a unit gust the squares of its parts along the axis, the drag and the lift add up to 1.
  // With 0.6 along the axis and 0 along the flow, the size is 0.8; copysign keeps the side, and
  // max stops rounding from giving a negative root.
  g.across = dot(gust, wf.lift_dir);
  // Where the gust lies nearly across the flow, its share there is read from
  // the two small ones: a deck bar's is then 1 to the last bit.
  if (std::fabs(g.across) >= 0.5)
    g.across = std::copysign(std::sqrt(std::max(0.0, 1.0 - along_axis * along_axis - g.along * g.along)), g.across);
  return g;
}

// The block is 3 x 3, stored by rows. Only its last column changes: it becomes the old last column
// times across plus the first column times along.
std::array<double, 9> gust_force_block(const WindStation& ws, const Vec3& d, const Vec3& gust) {
  std::array<double, 9> b = ws.station.force_block();
  const GustShare g = vertical_gust_share(ws.frame, d, gust);
  for (size_t r = 0; r < 3; ++r) {
    double w = b[3 * r + 2] * g.across;
    if (g.along != 0.0) w += b[3 * r] * g.along;
    b[3 * r + 2] = w;
  }
  return b;
}

CoherenceCell coherence_cell(const WindStation& ws) {
  CoherenceCell c;
  c.line = ws.bar_no;
  c.lo = ws.cell_lo;
  c.hi = ws.cell_hi;
  // The geometry's ex is used because frame.axis may be reversed to suit the wind's side.
  c.axis = ws.flex.ex;
  return c;
}

// su and sw are N x N matrices changed in place, and pairs on different bars keep their values.
// The diagonals are copied first because l == j overwrites su[j * N + j] before the later pairs of
// row j need the point value.
void average_over_cells(const std::vector<WindStation>& stations, const AcrossWind& across, double c_y, double c_z,
                        double n, std::vector<double>& su, std::vector<double>& sw) {
  const size_t N = stations.size();
  std::vector<double> du(N), dw(N);  // the point spectra, before any is averaged
  for (size_t j = 0; j < N; ++j) du[j] = su[j * N + j], dw[j] = sw[j * N + j];
  for (size_t j = 0; j < N; ++j) {
    const WindStation& sj = stations[j];
    const CoherenceCell cj = coherence_cell(sj);
    // Stops at the first station of another bar: with three stations per bar, j = 1 visits l = 1
    // and 2. Starting at j is enough, as both halves are written.
    for (size_t l = j; l < N && stations[l].bar_no == sj.bar_no; ++l) {
      const WindStation& sl = stations[l];
      const double coh = line_cell_coherence(cj, coherence_cell(sl), l == j, sj.station.point.u, sl.station.point.u,
                                             across, c_y, c_z, n);
      su[j * N + l] = su[l * N + j] = std::sqrt(du[j] * du[l]) * coh;
      sw[j * N + l] = sw[l * N + j] = std::sqrt(dw[j] * dw[l]) * coh;
    }
  }
}

}  // namespace vlx_analysis::wind
