// The arithmetic of a Date event: the imposed-strain load of a bar creeping
// under its forces, the creep kernel of the hereditary integrators and the
// EN 1992-1-1 relaxation of a tendon.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "analysis/phasing/creep_kernel.hpp"
#include "analysis/phasing/hereditary_state.hpp"
#include "analysis/statics/static_results.hpp"
#include "model/creep.hpp"
#include "model/model.hpp"
#include "model/prestress_tendon_losses.hpp"

namespace vlx_analysis::phasing {

// The creep strains of bar `bar` under its station actions s, c = ratio *
// factor times the elastic strains, less the shrinkage step, at xi = 0, 0.5
// and 1, as one parabolic imposed strain; nothing when every value is
// exactly zero.
std::optional<vlx_model::Load> creep_strain_load(int64_t bar, const StationActions& s,
                                                 const std::array<double, 3>& rig, double ratio, double factor,
                                                 double shrinkage_step);
// The creep strains of the part of a point force p in bar `bar` of length
// L, c times its elastic strains from p.at to the extremity, as one linear
// imposed strain; nothing when they are all exactly zero.
std::optional<vlx_model::Load> point_creep_load(int64_t bar, double L, const PointPart& p,
                                                const std::array<double, 3>& rig, double ratio, double factor);
// Appends the creep loads of a bar under its actions a: the parabola through
// the stations (with the shrinkage step), then one load per point force.
// On a bar whose section varies (`varying`) the actions are divided by the
// section's rigidities along the bar, not by `rig` (the mid-length ones,
// which then only say which strains count), the shrinkage is a load of
// its own, and `shape` (the amplitudes of its loads that follow the area or
// vary along it, weighted as the stations are) adds what the parabola leaves
// out of their actions.  Each tendon force flow of `flows` (weighted as the
// stations are) adds the strain of what the parabola leaves out of its
// actions (a bond ramp, a force read along the bar), so that the strain
// follows the actions all along the bar.
void add_creep_loads(int64_t bar, double L, const StationActions& s, const PointParts& points,
                     const std::array<double, 3>& rig, double ratio, double factor, double shrinkage_step,
                     std::vector<vlx_model::Load>& out, bool varying = false, const ShapeAmplitudes& shape = {},
                     std::span<const FlowPart> flows = {});
// The same for bar b of a state, under the actions it carries along its
// length (end forces, span loads and the forces between its ends).
void add_creep_loads(const statics::CaseResult& state, size_t b, const std::array<double, 3>& rig, double ratio,
                     double factor, double shrinkage_step, std::vector<vlx_model::Load>& out, bool varying = false);

// phi(t, tau) of a hereditary kernel: the law's creep coefficient
// (volterra) or the fitted chain's series (kelvin_chain).
double kernel_phi(const CreepKernel& kernel, const vlx_model::creep::TimeDependentConcrete& law, double t,
                  double tau);

// Relaxation loss of stress after `hours` of a tendon tensioned at sigma_pi:
// 0 without a class, without strength or stress, or at a non-positive age.
double relaxation_rho(const vlx_model::prestress::TendonLosses& losses, double hours);
// The long-term (36,500-day) relaxation loss used by the manual fraction.
double relaxation_final(const vlx_model::prestress::TendonLosses& losses);

}  // namespace vlx_analysis::phasing
