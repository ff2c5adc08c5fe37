// The option tables of the wind bindings: the mean-wind profiles, the wind
// field and the buffeting station.
#pragma once
#include "analysis/wind/spectra.hpp"
#include "analysis/wind/wind_field.hpp"
#include "py/binding/option_fields.hpp"

namespace vantelorix::wind_options {

using vlx_py::field;
using vlx_py::option_table;
namespace wind = vlx_analysis::wind;

inline constexpr auto profile_log =
    option_table<wind::LogProfile>("wind_profile_log", field<&wind::LogProfile::kappa>("kappa"));

inline constexpr auto profile_en1991 = option_table<wind::En1991Profile>(
    "wind_profile_en1991", field<&wind::En1991Profile::c_o>("c_o"), field<&wind::En1991Profile::z0_ii>("z0_ii"));

inline constexpr auto field_ = option_table<wind::WindField>("WindField", field<&wind::WindField::rho>("rho"));

inline constexpr auto buffeting_station =
    option_table<wind::BuffetingStation>("BuffetingStation", field<&wind::BuffetingStation::rho>("rho"));

}  // namespace vantelorix::wind_options
