// Around a transient analysis: load histories for time_integrate (a ground
// accelerogram, a harmonic point load, a convoy moving along deck nodes), the
// end forces of one bar along a history (dynamic_bar_forces.hpp), the
// concomitant envelope of one DOF, the modal-superposition transient, and the
// HSLM resonance sweep (one crossing per train speed).
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "analysis/analysis_error.hpp"
#include "analysis/dynamics/modal.hpp"
#include "analysis/dynamics/time_integration.hpp"
#include "analysis/convoy_pattern.hpp"
#include "analysis/dynamics/convoy_placement.hpp"
#include "analysis/dynamics/dynamic_bar_forces.hpp"
#include "base/result.hpp"
#include "base/stop.hpp"
#include "model/model.hpp"

namespace vlx_analysis::dynamics {

using ForceRows = std::vector<std::vector<double>>;

// F_k = -(M r_dir) a_g(t_k), one free-DOF row per sample: the free rows of
// M over every DOF, supported ones included (they move with the ground), so
// M_ff r_f + M_fs r_s; M the bars' consistent mass plus the nodal masses,
// taken and refused as time_integrate takes and refuses them.
vlx_base::Result<ForceRows, AnalysisError> seismic_force_history(const vlx_model::Model& model, size_t dir,
                                                                 const std::vector<double>& accel,
                                                                 const std::vector<NodalBlock>& nodal_masses = {});

// Free-DOF rows (loads or states, node axes at turned nodes) as full-DOF rows
// in global components, 0 on blocked DOFs; a row of another length is
// refused by its index.
vlx_base::Result<ForceRows, AnalysisError> free_to_full(const vlx_model::Model& model, const ForceRows& rows,
                                                        vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

// nsteps + 1 rows carrying amplitude sin(k omega dt) on the DOF (node, comp);
// `stop` is asked between blocks of rows.
vlx_base::Result<ForceRows, AnalysisError> harmonic_force_history(
    const vlx_model::Model& model, int64_t node, size_t comp, uint64_t nsteps, double amplitude, double omega,
    double dt, vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

struct Extreme {
  double value = 0.0;
  size_t step = 0;
  std::vector<double> row;
};
// (maximum, minimum) of entry `privileged` over the rows; none for no rows.
std::optional<std::pair<Extreme, Extreme>> envelope_time_history(const std::vector<std::vector<double>>& steps,
                                                                 size_t privileged);

struct ModalTransient {
  std::vector<std::vector<double>> displacements;  // full-DOF rows
  std::vector<std::vector<double>> velocities;
  std::vector<std::vector<double>> accelerations;
};
// Each mode integrated from rest as q'' + 2 xi w q' + w^2 q = phi^T f and
// the modes summed: every mode of the result, or the first `kept_modes` (a
// count that ends inside a group of equal frequency is refused), with one
// damping ratio per mode summed.
vlx_base::Result<ModalTransient, AnalysisError> time_history_modal(
    const ModalResult& result, const std::vector<std::vector<double>>& force, const std::vector<double>& xis,
    double dt, const NewmarkScheme& scheme, std::optional<size_t> kept_modes = std::nullopt,
    vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

// nsteps + 1 rows: the pattern at r0 + n speed dt in global direction comp.
// A force axle (comp 0..2) between two stations stands on the bar joining
// their nodes and acts through its consistent end loads, forces and moments
// from the bar's own shape, as a concentrated load of a load case on that bar
// (a path whose consecutive nodes no bar, or more than one, joins is refused
// by name); with rigid offsets it stands on the flexible part across from
// its place on the path, or on the rigid arm of the end it stands across.  A
// force segment (comp 0..2) loads each bar it covers with the whole of its
// load there, as a uniform load of a load case on that stretch of the bar
// (taken across onto the flexible part the same way).  A moment axle or
// segment (comp 3..5) is shared between the two stations of its stretch in
// proportion to the distances.
// `stop` is asked between blocks of rows.
vlx_base::Result<ForceRows, AnalysisError> moving_convoy_force_history(
    const vlx_model::Model& model, const DeckPath& path, const ConvoyPattern& pattern, size_t comp,
    double speed, double r0, double dt, uint64_t nsteps, vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

// (speed, peak |u| of one free DOF) per speed, one crossing each from rest;
// M the bars' consistent mass plus the nodal masses, as time_integrate takes
// them.
vlx_base::Result<std::vector<std::pair<double, double>>, AnalysisError> hslm_resonance_sweep_dynamic(
    const vlx_model::Model& model, const DeckPath& path, const ConvoyPattern& pattern,
    size_t comp, double alpha_r, double beta_r, double r0, uint64_t privileged_free_dof,
    const std::vector<double>& speeds, const NewmarkScheme& scheme, uint64_t nsteps_per_crossing,
    const std::vector<NodalBlock>& nodal_masses = {}, vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

}  // namespace vlx_analysis::dynamics
