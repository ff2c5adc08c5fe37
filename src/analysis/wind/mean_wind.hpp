// The mean-wind load case: quasi-steady drag and lift and the aerodynamic
// torque on every bar, as loads following the wind's velocity pressure
// along it.
#pragma once
#include <string>

#include "analysis/wind/wind_field.hpp"
#include "model/model.hpp"

namespace vlx_analysis::wind {

// A new case with the field's id and name; the model is read, not validated
// and not changed.  The first error ends the computation.  Heights are read
// along the model's vertical (`vertical_of`).  A plane frame or a grillage
// takes the parts of the wind on its own directions: what acts off them (the
// drag across a grillage, the lift and torque of a plane frame's pier) is
// left out of the case, and `left_out`, when given, receives a text naming
// it (untouched when nothing is left out).
vlx_base::Result<vlx_model::LoadCase, WindError> mean_wind_loadcase(const vlx_model::Model& model,
                                                                    const WindField& field,
                                                                    std::string* left_out = nullptr);

// The case the buffeting analyses take their static mean from: the mean
// wind's, whatever the field's peak flag.  The fluctuation they add about it
// is the gust that a peak pressure (1 + 7 I_v) q already holds: the mean of
// a peak field would count the gust twice.
vlx_base::Result<vlx_model::LoadCase, WindError> mean_wind_only_loadcase(const vlx_model::Model& model,
                                                                         const WindField& field);

}  // namespace vlx_analysis::wind
