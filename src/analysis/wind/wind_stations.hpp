// The bars a turbulent wind loads, as the buffeting analyses place them: one
// station per bar with an aerodynamic section, at the mid-length of its
// flexible part (between its offset ends), with that part's length and axes.
#pragma once
#include <cstddef>
#include <optional>
#include <vector>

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
  double length = 0.0;
  size_t node_i = 0, node_j = 0;  // end node positions in the model index
  // The rigid offsets from the end nodes to the flexible part's ends: the
  // station moves as the nodes carried over them, and its forces reach the
  // nodes with their moments about them.
  std::optional<vlx_model::Vec3> ecc_i, ecc_j;
};

// The stations in bar order; bars the wind runs along are left out.  Errors,
// in this order: a wind direction of zero length (DegenerateDirection), then
// per bar its geometry, wind point, station values and end nodes, and
// NoAeroSection when no bar has a station.
vlx_base::Result<std::vector<WindStation>, WindError> wind_stations(const vlx_model::Model& model,
                                                                    const vlx_model::Index& index,
                                                                    const TurbulenceField& field,
                                                                    const WindField& aero);

}  // namespace vlx_analysis::wind
