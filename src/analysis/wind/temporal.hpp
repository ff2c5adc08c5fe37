// Time-domain response to turbulent wind: one buffeting station per bar with
// an aerodynamic section, correlated u and w histories synthesized at the
// stations, quasi-steady buffeting forces lumped half at each bar end,
// direct integration from rest with Rayleigh damping, and statistics per DOF
// about the static mean-wind response.  At nodes with turned support axes
// the forces are turned into node axes and the displacements back to global
// components, so such nodes read like any other.
#pragma once
#include <map>
#include <vector>

#include "analysis/dynamics/time_integration.hpp"
#include "analysis/wind/node_dofs.hpp"
#include "analysis/wind/spectra.hpp"
#include "base/stop.hpp"
#include "model/model.hpp"

namespace vlx_analysis::wind {

struct TemporalWindOptions {
  double rayleigh_alpha = 0.0, rayleigh_beta = 0.0;
  double n_up = 0.0;
  uint64_t n_freq = 0;
  dynamics::NewmarkScheme scheme;
};

struct WindTimeResult : NodeDofs {
  std::vector<double> frequencies;  // synthesis frequencies
  std::vector<double> mean, rms, fluct_max, fluct_min, max, min;  // per full DOF, global components
  double dt = 0.0;
  uint64_t n_steps = 0;
};

// Seconds spent in each stage of one call, for the benchmarks.
struct TemporalStageTimes {
  double synthesis = 0.0, forces = 0.0, integration = 0.0, statistics = 0.0;
};

// The model and fields are only read.  The mass is the bars' consistent mass
// plus `nodal_masses` (as modal analysis takes them); the DOFs without mass
// are condensed as time_integrate condenses them.  A stop request ends the
// call through the integrator (IntegrationFailed) or the mean solve
// (MeanSolveFailed).
vlx_base::Result<WindTimeResult, WindError> temporal_wind(
    const vlx_model::Model& model, const TurbulenceField& field, const WindField& aero, uint64_t seed,
    uint64_t n_steps, double dt, const TemporalWindOptions& opts,
    const std::vector<dynamics::NodalBlock>& nodal_masses = {},
    vlx_base::StopCheck& stop = vlx_base::StopCheck::never(), TemporalStageTimes* times = nullptr);

}  // namespace vlx_analysis::wind
