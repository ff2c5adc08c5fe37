// The bars a turbulent wind loads, as the buffeting analyses place them: on
// every bar with an aerodynamic section, the stations of `bar_stations`
// along its flexible part (between its offset ends), with that part's axes;
// each station stands for its share of the length, and the bar's motion and
// forces there are read with the bar's own shape (`motion_at`).
#pragma once
#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "analysis/wind/bar_geometry.hpp"
#include "analysis/wind/spectra.hpp"
#include "analysis/wind/wind_error.hpp"
#include "analysis/wind/wind_field.hpp"
#include "base/result.hpp"
#include "model/index.hpp"
#include "model/model.hpp"

namespace vlx_analysis::wind {

struct WindStation {
  BuffetingStation station;  // wind point and coefficients at the angle of attack
  WindFrame frame;
  double length = 0.0;       // the part of the bar's length the station stands for
  const vlx_model::Bar* bar = nullptr;
  BarGeometry flex;          // the bar's flexible part
  size_t bar_no = 0;         // the bar's place among the bars with stations
  double xi = 0.5;           // relative abscissa along the flexible part
  double cell_lo = 0.0, cell_hi = 0.0;  // the station's cell along the bar, m from its origin end
  size_t node_i = 0, node_j = 0;  // end node positions in the model index
  // The rigid offsets from the end nodes to the flexible part's ends: the
  // station moves as the nodes carried over them, and its forces reach the
  // nodes with their moments about them.
  std::optional<vlx_model::Vec3> ecc_i, ecc_j;
};

// The stations in bar order, along each bar from its origin end; bars the wind runs along are left out.  Errors,
// in this order: a wind direction of zero length (DegenerateDirection), then
// per bar its geometry, wind point, station values and end nodes, and
// NoAeroSection when no bar has a station.
vlx_base::Result<std::vector<WindStation>, WindError> wind_stations(const vlx_model::Model& model,
                                                                    const vlx_model::Index& index,
                                                                    const TurbulenceField& field,
                                                                    const WindField& aero);

// The direction of the vertical gust w under a wind blowing along the unit
// d: the vertical across the wind, up (the model's vertical) less its part
// along d (the axis v of across_wind, formed so that a horizontal wind gives
// up itself); under a vertical wind, across_wind's v.
Vec3 vertical_gust_direction(const Vec3& d, const Vec3& up = {0.0, 0.0, 1.0});

// How the vertical gust, blowing along `gust` (vertical_gust_direction of
// the unit wind direction d), meets a bar's section: only its part in the section plane acts, across
// the flow (along the lift direction, turning the incidence) and along it
// (along the drag direction, adding to the cross-flow speed as u does).  A
// deck bar under a horizontal wind takes the whole of w across the flow; a
// vertical bar, along which w blows, none of it; an inclined bar its share
// by the angle.
struct GustShare {
  double across = 1.0, along = 0.0;
};
GustShare vertical_gust_share(const WindFrame& wf, const Vec3& d, const Vec3& gust);

// A station's quasi-steady force block (rows drag, lift, moment per unit
// length; columns u, v, w) with its w column taken through the shares of
// the vertical gust: across the flow by the slopes' column, along it by the
// u column.  The yaw rule (cos^2 on u's forces, cos on w's) is left to the
// caller.
std::array<double, 9> gust_force_block(const WindStation& ws, const Vec3& d, const Vec3& gust);

// The cell of a station along its bar, for line_cell_coherence.
CoherenceCell coherence_cell(const WindStation& ws);

// The velocity cross-spectra su, sw (N x N, row-major, over the N stations
// in order, as the point coherence gives them) with the coherence of two
// stations of one bar averaged over their cells.  Along a straight bar the
// coherence decays as exp(-a |x - x'|), a cusp where the stations meet that
// no rule on points integrates: the station with itself would count as
// fully coherent over its whole cell, and a coarse bar would buffet as one
// rigid piece.  Over two cells the average is closed; a the decay rate of
// the Davenport coherence along the bar at frequency n, with the pair's mean
// speed.  Pairs of different bars keep their point coherence.
void average_over_cells(const std::vector<WindStation>& stations, const AcrossWind& across, double c_y, double c_z,
                        double n, std::vector<double>& su, std::vector<double>& sw);

}  // namespace vlx_analysis::wind
