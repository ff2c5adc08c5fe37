// The description of wind: mean-wind profiles, turbulence-intensity models,
// aerodynamic coefficient tables, the deterministic wind field over a model,
// the spectral wind point and the wind frame of one bar.  Plain data with
// pure functions; evaluators answer "absent" where a value cannot be formed
// and leave the error to their caller.
#pragma once
#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "analysis/wind/wind_error.hpp"
#include "base/result.hpp"
#include "model/wind_pressure.hpp"

namespace vlx_model {
struct Model;
}

namespace vlx_analysis::wind {

using Vec3 = std::array<double, 3>;
using WindStatus = vlx_base::Status<WindError>;

// The profiles, the intensities and the velocity pressure are the model's
// (a bar's mean wind load follows them); their checks are here.
using vlx_model::En1991Profile;
using vlx_model::LogProfile;
using vlx_model::PowerProfile;
using vlx_model::WindProfile;
using vlx_model::mean_velocity;
using vlx_model::min_height;

WindStatus validate(const WindProfile& p);

using vlx_model::ConstantTurbulence;
using vlx_model::En1991Turbulence;
using vlx_model::Turbulence;
using vlx_model::intensity;

WindStatus validate(const Turbulence& t);
// An EN 1991-1-4 intensity built by a script, its lengths in the unit that
// z0_ii (the category-II roughness, 0.05 m) tells, as the EN profile's: its
// z_min at most z_max = 200 m, 4000 z0_ii.
WindStatus validate_en1991_intensity(const En1991Turbulence& t, double z0_ii);
// An EN 1991-1-4 intensity read beside a profile describes the same terrain
// in the same length unit: its z0 (and, beside an EN profile, its z_min)
// those of the profile, within rounding (the profile's own z0 against its
// z0_ii tells the unit of both).  `which` heads the text
// ("" or the name of the intensity, "I_u: ").
WindStatus check_terrain(const WindProfile& p, const Turbulence& t, const char* which);

// cd, cl, cm and their slopes per radian at one incidence.
struct AeroCoeffs {
  double cd = 0, cl = 0, cm = 0, cd_slope = 0, cl_slope = 0, cm_slope = 0;
};
// Row: alpha, cd, cl, cm, cd_slope, cl_slope, cm_slope.
using AeroRow = std::array<double, 7>;

struct AeroSection {
  std::vector<AeroRow> rows;  // strictly ascending in alpha once validated
  double b_ref = 0.0;

  WindStatus validate() const;
  // End rows held outside the table (a NaN alpha takes the last row).
  AeroCoeffs coeffs_at(double alpha) const;
};

struct WindField {
  WindProfile profile;
  std::optional<Turbulence> turbulence;  // present: peak velocity pressures
  std::optional<AeroSection> default_aero;
  std::map<int64_t, AeroSection> bar_aero;
  double rho = 1.225;
  Vec3 direction{1.0, 0.0, 0.0};
  std::optional<std::string> case_name;
  uint64_t case_id = 0;

  WindStatus validate() const;
  // Every bar given its own section is a bar of `model`: an override on an
  // id the model lacks would be skipped without a word (with ids counted
  // from 0, each override would land on the next bar).
  WindStatus check_bars(const vlx_model::Model& model) const;
  std::optional<double> mean_velocity(double z) const { return vlx_model::mean_velocity(profile, z); }
  // q(z) = rho/2 U^2, times (1 + 7 I_v(z)) with a turbulence model.
  std::optional<double> velocity_pressure(double z) const {
    return vlx_model::velocity_pressure(profile, turbulence ? &*turbulence : nullptr, rho, z);
  }
  vlx_model::WindPressure pressure() const { return {profile, turbulence, rho}; }
  std::optional<Vec3> direction_unit() const;
  const AeroSection* aero_for(int64_t bar) const;
};

struct WindPoint {
  Vec3 pos{};
  double u = 0.0;
  double sigma_u = 0.0, sigma_w = 0.0;
  double l_u_x = 0.0, l_w_x = 0.0;

  WindStatus validate() const;
};

// The frame a bar's section meets the wind in.  The wind is taken to come
// from the section's -oy side: when it blows towards -oy, `axis` and oy are
// reversed (oz kept).  alpha = atan2(d.oz, |d.oy|) lies in [-pi/2, pi/2];
// `lift_dir` = axis x drag_dir has a component along oz >= 0, so a positive cl
// lifts a horizontal deck upward whichever way its bar was drawn and from
// whichever side the wind blows; the pitching moment acts about `axis`.
struct WindFrame {
  double alpha = 0.0;
  double yaw_factor = 0.0;
  Vec3 drag_dir{}, lift_dir{}, axis{};
};

// Absent when the wind lies within 1e-12 of the bar axis.
std::optional<WindFrame> wind_frame(const Vec3& ex, const Vec3& oy, const Vec3& oz, const Vec3& d);

// "finite and > 0" and "finite and >= 0".
inline bool finite_pos(double x) { return x > 0.0 && x < std::numeric_limits<double>::infinity(); }
bool finite_nonneg(double x);

}  // namespace vlx_analysis::wind
