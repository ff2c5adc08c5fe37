// The option tables of the load methods shared by LoadCase, Stage and PhaseLoads: the
// load records' own defaults, and the frame flags (`local`, `projected`) the
// methods turn into the record's frame.  The self weight's `gz` (shown as ...
// in the signature) is read by the methods.
#pragma once
#include "model/model.hpp"
#include "py/binding/option_fields.hpp"

namespace vantelorix::load_options {

using vlx_py::field;
using vlx_py::option_table;
using vlx_py::renamed;
using namespace vlx_model;
// Each entry ties a keyword to the record field it fills, so the strings must match the names in
// the Python signatures. Required arguments such as `node` are absent: the makers read them by
// position.
inline constexpr auto nodal_force = option_table<NodalForce>("LoadCase.nodal_force", field<&NodalForce::fx>("fx"), field<&NodalForce::fy>("fy"), field<&NodalForce::fz>("fz"), field<&NodalForce::mx>("mx"), field<&NodalForce::my>("my"), field<&NodalForce::mz>("mz"));
// `local` and `projected` are not listed, because no single field of the record takes them; they
// go through the FrameFlags tables below.
inline constexpr auto bar_uniform = option_table<BarUniform>("LoadCase.bar_uniform", field<&BarUniform::wx>("wx"), field<&BarUniform::wy>("wy"), field<&BarUniform::wz>("wz"));
inline constexpr auto thermal = option_table<Thermal>("LoadCase.thermal", field<&Thermal::dt>("dt"), field<&Thermal::gy>("gy"), field<&Thermal::gz>("gz"));
// Only two components are here; `make_self_weight` fills the third itself.
inline constexpr auto self_weight = option_table<SelfWeight>("LoadCase.self_weight", field<&SelfWeight::gx>("gx"), field<&SelfWeight::gy>("gy"));
// `at` has no default in the signature, so it is read as a required argument and not through this
// table.
inline constexpr auto bar_concentrated = option_table<BarConcentrated>("LoadCase.bar_concentrated", field<&BarConcentrated::fx>("fx"), field<&BarConcentrated::fy>("fy"), field<&BarConcentrated::fz>("fz"));
// The order here is not the order of the call: `x1` follows the six load values in this table, but
// in the signature the two frame flags come between them.
inline constexpr auto bar_linear = option_table<BarLinear>("LoadCase.bar_linear", field<&BarLinear::wx1>("wx1"), field<&BarLinear::wy1>("wy1"), field<&BarLinear::wz1>("wz1"), field<&BarLinear::wx2>("wx2"), field<&BarLinear::wy2>("wy2"), field<&BarLinear::wz2>("wz2"), field<&BarLinear::x1>("x1"), field<&BarLinear::x2>("x2"));
// The suffixes 0, m and 1 stand for the origin, midspan and far end of the bar.
inline constexpr auto bar_parabolic = option_table<BarParabolic>("LoadCase.bar_parabolic", field<&BarParabolic::wx0>("wx0"), field<&BarParabolic::wy0>("wy0"), field<&BarParabolic::wz0>("wz0"), field<&BarParabolic::wxm>("wxm"), field<&BarParabolic::wym>("wym"), field<&BarParabolic::wzm>("wzm"), field<&BarParabolic::wx1>("wx1"), field<&BarParabolic::wy1>("wy1"), field<&BarParabolic::wz1>("wz1"));
// The linear and parabolic strains and the dislocation have no table, since all their arguments
// are required.
inline constexpr auto imposed_strain = option_table<ImposedStrain>("LoadCase.imposed_strain", field<&ImposedStrain::eps_x>("eps_x"), field<&ImposedStrain::kappa_x>("kappa_x"), field<&ImposedStrain::kappa_y>("kappa_y"), field<&ImposedStrain::kappa_z>("kappa_z"));
inline constexpr auto shear_dislocation = option_table<ShearDislocation>("LoadCase.shear_dislocation", field<&ShearDislocation::vy>("vy"), field<&ShearDislocation::vz>("vz"));

// The same methods of a construction stage.
inline constexpr auto stage_nodal_force = renamed("Stage.nodal_force", nodal_force);
// A renamed table keeps the fields and changes only the method it is named for, so a field added
// to a LoadCase table reaches the stage as well.
inline constexpr auto stage_bar_uniform = renamed("Stage.bar_uniform", bar_uniform);
inline constexpr auto stage_thermal = renamed("Stage.thermal", thermal);
inline constexpr auto stage_self_weight = renamed("Stage.self_weight", self_weight);
inline constexpr auto stage_bar_concentrated = renamed("Stage.bar_concentrated", bar_concentrated);
inline constexpr auto stage_bar_linear = renamed("Stage.bar_linear", bar_linear);
inline constexpr auto stage_bar_parabolic = renamed("Stage.bar_parabolic", bar_parabolic);
inline constexpr auto stage_imposed_strain = renamed("Stage.imposed_strain", imposed_strain);
inline constexpr auto stage_shear_dislocation = renamed("Stage.shear_dislocation", shear_dislocation);

// The four makers of a phase's load list.
inline constexpr auto phase_bar_uniform = renamed("PhaseLoads.bar_uniform", bar_uniform);
// A nodal force and the self weight need no frame table in this group; only the two bar loads take
// the flags.
inline constexpr auto phase_nodal_force = renamed("PhaseLoads.nodal_force", nodal_force);
inline constexpr auto phase_self_weight = renamed("PhaseLoads.self_weight", self_weight);
inline constexpr auto phase_bar_concentrated = renamed("PhaseLoads.bar_concentrated", bar_concentrated);

// The frame of a bar load: the bar's own axes (`local`) or the global axes on
// the bar's projected length (`projected`, which wins); neither: global axes.
struct FrameFlags {
  // Both flags start false, matching the signatures, so a call that gives neither gets global
  // axes.
  bool local = false;
  bool projected = false;
};
// Kept apart from the record tables because the two flags are first read into this small struct
// and then merged into the record's one frame value.
inline constexpr auto bar_uniform_frame = option_table<FrameFlags>(
    "LoadCase.bar_uniform", field<&FrameFlags::local>("local"), field<&FrameFlags::projected>("projected"));
// The other three bar loads that accept a frame share the two flags, each under its own method
// name.
inline constexpr auto bar_concentrated_frame = renamed("LoadCase.bar_concentrated", bar_uniform_frame);
inline constexpr auto bar_linear_frame = renamed("LoadCase.bar_linear", bar_uniform_frame);
inline constexpr auto bar_parabolic_frame = renamed("LoadCase.bar_parabolic", bar_uniform_frame);
// The stage's counterparts, all derived from the one table of flags.
inline constexpr auto stage_bar_uniform_frame = renamed("Stage.bar_uniform", bar_uniform_frame);
inline constexpr auto stage_bar_concentrated_frame = renamed("Stage.bar_concentrated", bar_uniform_frame);
inline constexpr auto stage_bar_linear_frame = renamed("Stage.bar_linear", bar_uniform_frame);
inline constexpr auto stage_bar_parabolic_frame = renamed("Stage.bar_parabolic", bar_uniform_frame);
// Phases have only these two loads with a frame.
inline constexpr auto phase_bar_uniform_frame = renamed("PhaseLoads.bar_uniform", bar_uniform_frame);
inline constexpr auto phase_bar_concentrated_frame = renamed("PhaseLoads.bar_concentrated", bar_uniform_frame);

}  // namespace vantelorix::load_options
