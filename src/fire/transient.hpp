// The heating history of a section in a fire: a uniform initial field
// marched at a fixed outer step under one exposure curve (or none: an
// adiabatic edge) per polygon edge, keeping sampled fields.
#pragma once
#include <optional>
#include <vector>

#include "base/result.hpp"
#include "fire/curves.hpp"
#include "fire/thermal.hpp"

namespace vlx_fire::transient {

struct EdgeExposure {
  std::optional<curves::ExposureCurve> curve;  // none: adiabatic
  double resistance = 0.0;                     // m2 K/W
};

struct ThermalHistory {
  std::vector<double> sample_times_min;
  std::vector<std::vector<double>> samples;
  std::vector<double> final_temps;
  double dt = 0.0;  // outer step, s
  size_t n_steps = 0;
  size_t total_substeps = 0;
};

// The outer step is T/n with n = ceil(T / min(cold stable step, T/400))
// clamped to [1, 8000]; the gas temperatures of each step are those at its
// start.  Conditions and the initial field are checked even for a zero
// duration; a duration that is not finite or negative is refused.
vlx_base::Result<ThermalHistory, thermal::ThermalError> solve_thermal_history(
    const vlx_fiber::mesh::FiberMesh& mesh, const vlx_fiber::material::FireMaterial& material,
    const std::vector<EdgeExposure>& exposures, double emissivity, double initial_temp_c, double duration_min,
    size_t max_samples);

}  // namespace vlx_fire::transient
