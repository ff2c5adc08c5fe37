/*
 * Drives the thermal solver through a fire. It picks a fixed outer step from the cold field, then
 * for each step rebuilds the edge conditions from the exposure curves, advances the field in place
 * and copies it at regular strides. On success the samples include the initial and the final
 * field; an error at any step returns no partial history.
 */
#include "fire/transient.hpp"

#include <algorithm>
#include <cmath>

#include "text/format.hpp"

namespace vlx_fire::transient {

using thermal::EdgeBc;
using thermal::ThermalSolver;

namespace {

std::vector<EdgeBc> conditions_at(const std::vector<EdgeExposure>& exposures, double emissivity, double t_min) {
  std::vector<EdgeBc> bcs;
  bcs.reserve(exposures.size());
  for (const auto& e : exposures) {
    if (!e.curve)
      bcs.push_back(EdgeBc::adiabatic());
    else
      bcs.push_back(EdgeBc::gas(e.curve->gas_temperature_c(t_min), e.curve->alpha_conv(), emissivity, e.resistance));
  }
  return bcs;
}

}  // namespace

vlx_base::Result<ThermalHistory, thermal::ThermalError> solve_thermal_history(
    const vlx_fiber::mesh::FiberMesh& mesh, const vlx_fiber::material::FireMaterial& material,
    const std::vector<EdgeExposure>& exposures, double emissivity, double initial_temp_c, double duration_min,
    size_t max_samples) {
  // A NaN or negative duration would march nothing and hand back the
  // unheated field as if the fire had run.
  if (!(std::isfinite(duration_min) && duration_min >= 0.0))
    return vlx_base::Err(thermal::ThermalError{thermal::ThermalError::Kind::Duration, 0, 0,
                                               vlx_text::format("{}", duration_min)});
  std::vector<double> field(mesh.areas.size(), initial_temp_c);
  auto first = ThermalSolver::make(mesh, material, conditions_at(exposures, emissivity, 0.0));
  if (!first) return vlx_base::Err(first.error());
  auto cold = first->stable_dt(field);
  if (!cold) return vlx_base::Err(cold.error());
  const double dt_cold = *cold;

  ThermalHistory h;
  const double total = 60.0 * duration_min;
  if (total == 0.0) {
    h.sample_times_min = {0.0};
    h.samples = {field};
    h.final_temps = std::move(field);
    return h;
  }
  // For 60 min the total is 3600 s and total / 400 is 9 s: a cold stable step of 5 s gives 720
  // outer steps, one of 20 s or an infinite one gives 400.
  const double bound = (std::isfinite(dt_cold) && dt_cold > 0.0) ? std::min(dt_cold, total / 400.0) : total / 400.0;
  const double ratio = std::ceil(total / bound);
  // The limits are applied to the double, so a huge ratio is never cast.
  const size_t n = ratio >= 8000.0 ? 8000 : (ratio <= 1.0 ? 1 : static_cast<size_t>(ratio));
  const double dt = total / static_cast<double>(n);
  // max_samples sets the stride, not a strict count: n = 720 with 50 gives stride 14, hence 51
  // inner samples plus the first and last. The inner max avoids dividing by zero.
  const size_t stride = std::max<size_t>(1, n / std::max<size_t>(max_samples, 1));
  // An outer step that the cold field already cuts into more sub-steps than
  // the solver allows is refused before the march starts.
  if (dt > dt_cold * static_cast<double>(first->max_substeps))
    return vlx_base::Err(thermal::ThermalError{thermal::ThermalError::Kind::TooManySubsteps, first->max_substeps, 0, {}});

  h.sample_times_min.push_back(0.0);
  h.samples.push_back(field);
  thermal::StepWork work;
  for (size_t j = 0; j < n; ++j) {
    // Computed from j instead of summed, so rounding does not build up over the steps.
    const double t = dt * static_cast<double>(j) / 60.0;
    auto solver = ThermalSolver::make(mesh, material, conditions_at(exposures, emissivity, t));
    if (!solver) return vlx_base::Err(solver.error());
    auto out = solver->step(field, dt, work);
    if (!out) return vlx_base::Err(out.error());
    h.total_substeps += out->substeps;
    const size_t jj = j + 1;
    // The last step is left out here because it is stored after the loop, and would otherwise
    // appear twice.
    if (jj != n && jj % stride == 0) {
      h.sample_times_min.push_back(static_cast<double>(jj) * dt / 60.0);
      h.samples.push_back(field);
    }
  }
  h.sample_times_min.push_back(static_cast<double>(n) * dt / 60.0);
  h.samples.push_back(field);
  h.final_temps = std::move(field);
  h.dt = dt;
  h.n_steps = n;
  return h;
}

}  // namespace vlx_fire::transient
