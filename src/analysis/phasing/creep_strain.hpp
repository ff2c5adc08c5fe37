// The creep strain of a bar: every deformation its actions give the concrete
// (axial strain, curvatures, twist and shear strains), times the creep
// factor, imposed on the bar as loads; with the shrinkage step.  Every creep
// route (the Date kernels, their rate form, the legacy drivers) forms its
// loads here.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "analysis/phasing/hereditary_state.hpp"
#include "analysis/statics/static_results.hpp"
#include "model/creep.hpp"
#include "model/model.hpp"
#include "model/validate.hpp"

namespace vlx_analysis::phasing {

// Whether a bar creeps under the law: the law names no material, or the bar's.
bool passes_material(const vlx_model::creep::TimeDependentConcrete& law, const vlx_model::Bar& bar);

// What a bar's creep strains are divided by: its axial and bending
// rigidities `rig` (EA, EIy, EIz at mid-length; a strain whose rigidity is
// zero there is left out), and whether its section takes the twist and the
// shear along local y and z, whose strains the bar divides by its own GJ,
// G Asy and G Asz along it.
struct CreepRigidity {
  std::array<double, 3> rig{};
  bool twist = false, shear_y = false, shear_z = false;
};

// The creep rigidity of the bar at position `pos` with rigidities `rig`:
// the torsion and shear its section (its ModifySection override, if any)
// takes at mid-length.
CreepRigidity creep_rigidity(const vlx_model::Model& model, const vlx_model::Index& index,
                             const std::map<int64_t, int64_t>& section_overrides, size_t pos,
                             const std::array<double, 3>& rig);

// The axial and bending creep strains of bar `bar` under its station actions
// s, c = ratio * factor times the elastic strains, less the shrinkage step,
// at xi = 0, 0.5 and 1, as one parabolic imposed strain; nothing when every
// value is exactly zero.
std::optional<vlx_model::Load> creep_strain_load(int64_t bar, const StationActions& s,
                                                 const std::array<double, 3>& rig, double ratio, double factor,
                                                 double shrinkage_step);
// The axial and bending creep strains of the part of a point force p in bar
// `bar` of length L, c times its elastic strains from p.at to the
// extremity, as one linear imposed strain; nothing when they are all
// exactly zero.
std::optional<vlx_model::Load> point_creep_load(int64_t bar, double L, const PointPart& p,
                                                const std::array<double, 3>& rig, double ratio, double factor);
// Appends the twist and shear creep strains of a bar of length L under its
// station actions s and point parts, c = ratio * factor times the torque
// and the shear forces, which the bar divides by its own GJ, G Asy and G Asz
// (only those its section takes, `r`): the torque's parabola through the
// stations; the shear of the moments' parabola (its slope), then of each
// point part beyond it.  Nothing for values all exactly zero.
void add_shear_twist_creep_loads(int64_t bar, double L, const StationActions& s, const PointParts& points,
                                 const CreepRigidity& r, double ratio, double factor,
                                 std::vector<vlx_model::Load>& out);
// Appends the creep loads of a bar under its actions a: the parabola through
// the stations (with the shrinkage step), then one load per point force,
// then the twist and shear strains.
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
                     const CreepRigidity& rig, double ratio, double factor, double shrinkage_step,
                     std::vector<vlx_model::Load>& out, bool varying = false, const ShapeAmplitudes& shape = {},
                     std::span<const FlowPart> flows = {});
// The same for bar b of a state, under the actions it carries along its
// length (end forces, span loads and the forces between its ends).
// `closed`: the state holds forces solved to second order (`bar_actions`).
void add_creep_loads(const statics::CaseResult& state, size_t b, const CreepRigidity& rig, double ratio,
                     double factor, double shrinkage_step, std::vector<vlx_model::Load>& out, bool varying = false,
                     bool closed = false);

}  // namespace vlx_analysis::phasing
