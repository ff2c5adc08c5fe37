// The mean-wind load case: quasi-steady drag and lift and the aerodynamic
// torque on every bar, as loads following the wind's velocity pressure
// along it.
#pragma once
#include "analysis/wind/wind_field.hpp"
#include "model/model.hpp"

namespace vlx_analysis::wind {

// A new case with the field's id and name; the model is read, not validated
// and not changed.  The first error ends the computation.
vlx_base::Result<vlx_model::LoadCase, WindError> mean_wind_loadcase(const vlx_model::Model& model,
                                                                    const WindField& field);

}  // namespace vlx_analysis::wind
