#include "analysis/wind/wind_stations.hpp"

#include <cmath>

#include "analysis/wind/bar_geometry.hpp"

namespace vlx_analysis::wind {

using vlx_base::Err;

vlx_base::Result<std::vector<WindStation>, WindError> wind_stations(const vlx_model::Model& model,
                                                                    const vlx_model::Index& index,
                                                                    const TurbulenceField& field,
                                                                    const WindField& aero) {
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
    const Vec3 mid{0.5 * (p1.x + p2.x), 0.5 * (p1.y + p2.y), 0.5 * (p1.z + p2.z)};
    auto point = field.wind_point(aero.profile, mid);
    if (!point) return Err{point.error()};
    WindStation ws;
    ws.station.point = *point;
    ws.station.coeffs = sec->coeffs_at(wf->alpha);
    ws.station.b_ref = sec->b_ref;
    ws.station.rho = aero.rho;
    if (auto s = ws.station.validate(); !s) return Err{s.error()};
    const auto k1 = vlx_model::lookup(index.nodes, bar.n1);
    if (!k1) return Err{WindError::missing_node(bar.id, bar.n1)};
    const auto k2 = vlx_model::lookup(index.nodes, bar.n2);
    if (!k2) return Err{WindError::missing_node(bar.id, bar.n2)};
    ws.frame = *wf;
    ws.length = fr->length;
    ws.node_i = *k1;
    ws.node_j = *k2;
    ws.ecc_i = bar.ecc_or;
    ws.ecc_j = bar.ecc_ex;
    out.push_back(std::move(ws));
  }
  if (out.empty()) {
    WindError e;
    e.kind = WindError::Kind::NoAeroSection;
    return Err{e};
  }
  return out;
}

}  // namespace vlx_analysis::wind
