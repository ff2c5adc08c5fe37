// The option tables of the wind bindings: the mean-wind profiles, the wind
// field and the buffeting station; the small structs of the arguments the
// bindings read one by one (a field's peak switch, a buffeting run's gust
// period and aeroelastic switch, a temporal synthesis's integrator word).
#pragma once
#include <string>

#include "analysis/wind/spectra.hpp"
#include "analysis/wind/wind_field.hpp"
#include "py/binding/option_fields.hpp"
#include "py/dynamics/dynamics_options.hpp"

namespace vantelorix::wind_options {

using vlx_py::field;
using vlx_py::option_table;
namespace wind = vlx_analysis::wind;

inline constexpr auto profile_log =
    option_table<wind::LogProfile>("wind_profile_log", field<&wind::LogProfile::kappa>("kappa"));

inline constexpr auto profile_en1991 = option_table<wind::En1991Profile>(
    "wind_profile_en1991", field<&wind::En1991Profile::c_o>("c_o"), field<&wind::En1991Profile::z0_ii>("z0_ii"));

// The unit of an EN intensity's lengths: the category-II roughness in it.
struct IntensityUnit {
  double z0_ii = 0.05;
};
inline constexpr auto turbulence_en1991 =
    option_table<IntensityUnit>("turbulence_en1991", field<&IntensityUnit::z0_ii>("z0_ii"));

inline constexpr auto field_ = option_table<wind::WindField>("WindField", field<&wind::WindField::rho>("rho"));

inline constexpr auto buffeting_station =
    option_table<wind::BuffetingStation>("BuffetingStation", field<&wind::BuffetingStation::rho>("rho"));

// Whether a wind field gives peak velocity pressures (it then needs a
// turbulence model).
struct PeakPressure {
  bool peak = false;
};
inline constexpr auto field_peak = option_table<PeakPressure>("WindField", field<&PeakPressure::peak>("peak"));

// A spectral buffeting run: the averaging period of the gust (s) and, for
// the aeroelastic run, whether motion-induced forces are included.
struct BuffetingRun {
  double gust_period = 600.0;
  bool aeroelastic = true;
};
inline constexpr auto spectral_buffeting =
    option_table<BuffetingRun>("Model.spectral_buffeting", field<&BuffetingRun::gust_period>("gust_period"));
inline constexpr auto spectral_buffeting_aeroelastic =
    option_table<BuffetingRun>("Model.spectral_buffeting_aeroelastic", field<&BuffetingRun::gust_period>("gust_period"),
                               field<&BuffetingRun::aeroelastic>("aeroelastic"));

// The time integrator of a temporal wind synthesis, as a word.
struct TemporalIntegrator {
  std::string integrator = "average";
};
inline constexpr auto temporal_wind_options = option_table<TemporalIntegrator>(
    "TemporalWindOptions", field<&TemporalIntegrator::integrator>("integrator"));

// The masses temporal wind adds at nodes, as Model.time_history takes them.
inline constexpr auto temporal_wind = option_table<dynamics_options::NodalMassList>(
    "Model.temporal_wind", field<&dynamics_options::NodalMassList::nodal_masses>("nodal_masses"));

}  // namespace vantelorix::wind_options
