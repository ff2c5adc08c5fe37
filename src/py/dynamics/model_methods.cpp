// The dynamics family's methods of `Model` (signatures and docstrings).
#include "py/dynamics/model_methods.hpp"

#include "py/binding/methods.hpp"
#include "py/dynamics/modal.hpp"
#include "py/dynamics/time_history.hpp"

namespace vantelorix {

using namespace vlx_py;

// Supplies the modal methods of an unloaded structure as a span over a function-local table. The
// three entries differ in what they accept and return: modal_frequencies takes no argument and
// gives a bare list in rad/s, so a value of 62.83 means 10 Hz, while the two analyses take
// optional nodal masses and give a ModalResult with shapes and masses. modal_frequencies is
// registered with method_noargs because its handler receives only the model; giving it an option
// would mean changing both the registration and the handler's signature.
std::span<const PyMethodDef> dynamics_modal_methods() {
  // Each literal holds the call signature, a line with two dashes, a blank line and then the
  // prose. CPython splits a docstring at that marker: the first part becomes the text signature
  // that help() and inspect show, the rest becomes __doc__. If the marker is damaged, the
  // signature turns into ordinary text. The method's name is given nowhere else in the entry, so
  // renaming a method means editing the start of its literal.
  static const PyMethodDef methods[] = {
    method_noargs<"modal_frequencies($self)\n--\n\n"
                  "The angular frequencies ω (rad/s) of every mode, ascending, without nodal masses: f = ω/(2π).\n"
                  "Needs `rho` on the materials. Unilateral (compression-only) supports are held both ways, as\n"
                  "rigid ones.",
                  model_modal_frequencies>(),
    method<"modal_analysis($self, nodal_masses=...)\n--\n\n"
           "Full modal analysis (`MASSE PROPRE`): every mode of K φ = ω² M φ on the free DOFs, M the consistent\n"
           "mass of the bars plus the lumped `nodal_masses` (tuples `(node, [mx, my, mz, Ix, Iy, Iz])`, global\n"
           "axes) added on top. The `ModalResult` exposes frequencies, periods, per-direction effective masses\n"
           "and cumulative ratios (EN 1998-1 §4.3.3). Directions of a node's mass that carry none (or at most\n"
           "1e-9 of the heaviest node's, rotations weighed at the longest bar the node ends) are condensed out\n"
           "statically. Unilateral (compression-only) supports are held both ways, as rigid ones.",
           model_modal_analysis>(),
    method<"modal_analysis_full($self, nodal_blocks=...)\n--\n\n"
           "Modal analysis with full symmetric 6x6 nodal mass blocks (`MASSE` / `MASSE SUP` and eccentric\n"
           "masses): `nodal_blocks` lists tuples `(node, rows)`, six rows of six in DOF order dx..rz, global\n"
           "axes, built with `eccentric_point_mass` and `nodal_mass_from_lower`. An empty list gives a result\n"
           "bit-identical to `modal_analysis()`; a purely diagonal block matches `modal_analysis` with the\n"
           "corresponding six values. A block's directions without mass (a rank-deficient inertia, an offset\n"
           "mass without inertia of its own) are condensed out; a block of negative mass is refused. Unilateral\n"
           "(compression-only) supports are held both ways, as rigid ones.",
           model_modal_analysis_full>(),
  };
  // The array converts to a span that carries its length, which is why this table has no null
  // entry at its end, unlike the method table of ModalResult. A reader of the span must go by its
  // size and not look for a terminator. The static storage is what keeps the span valid after the
  // return.
  return methods;
}

// Supplies the modal methods that work about a saved state. They mirror modal_frequencies and
// modal_analysis with the stiffness changed by the axial forces of that state, so a compressed
// structure shows lower frequencies than the unloaded one and a tensioned structure higher ones.
// The return types match their counterparts, so code that reads a list of frequencies or a
// ModalResult can take either.
std::span<const PyMethodDef> dynamics_on_state_methods() {
  // The tangent is the first argument in both signatures, and both handlers read it at position 0,
  // so a new parameter has to come after it. modal_analysis_on_state parses nodal_masses with the
  // same helper as modal_analysis, which keeps the accepted tuples alike.
  static const PyMethodDef methods[] = {
    method<"modal_frequencies_on_state($self, tangent)\n--\n\n"
           "The angular frequencies (rad/s, ascending) of the structure about the saved state `tangent`: K is\n"
           "replaced by K − KG_eff(N_state) on the structure the tangent was linearised on. About an unloaded\n"
           "state it equals `modal_frequencies()`. Unilateral (compression-only) supports are held both ways.",
           model_modal_frequencies_on_state>(),
    method<"modal_analysis_on_state($self, tangent, nodal_masses=...)\n--\n\n"
           "`modal_analysis` about the saved state `tangent`: K replaced by K − KG_eff(N_state) (compression\n"
           "softens, tension stiffens) on the structure the tangent was linearised on; returns a\n"
           "`ModalResult`. Unilateral (compression-only) supports are held both ways.",
           model_modal_analysis_on_state>(),
  };
  // As above, the span points into static storage and its size is the only mark of its end.
  return methods;
}

// Supplies the time-domain methods, which are meant to be chained. moving_convoy_force,
// seismic_force and harmonic_force build load rows with one value per free DOF; time_history
// integrates such rows; bar_force_history turns the displacements, and if given the accelerations,
// into bar end forces. free_to_full is the bridge to the modal route, since
// ModalResult.time_history_modal takes full-DOF rows and the builders give free-DOF ones.
// hslm_resonance_sweep runs the convoy and the integration for each speed and keeps only the peak.
// A change to the row layout touches the whole chain.
std::span<const PyMethodDef> dynamics_time_methods() {
  // Some numbers for the conventions below. A convoy with r0 = 0, speed 50, dt 0.01 and nsteps 200
  // gives 201 rows, the last with its reference at 100. The "hht" scheme with alpha = -0.1 has γ =
  // 1.2/2 = 0.6 and β = 1.21/4 = 0.3025, and with alpha = 0 it falls back to the γ and β of
  // "average". For "linear" with a highest frequency of 1000 rad/s the step must stay under
  // 3.464/1000, about 0.0035 s. In a full-DOF row, component 2 of the node at position 3 is entry
  // 6 x 3 + 2 = 20.
  static const PyMethodDef methods[] = {
    method<"time_history($self, dt, force, u0=..., v0=..., rayleigh=..., scheme=\"average\", alpha=0.0, "
           "nodal_masses=...)\n--\n\n"
           "Direct Newmark/HHT integration of M·ü + C·u̇ + K·u = F(t) on the free DOFs (legacy `EXEC HISTORIQUE`\n"
           "channels): `force` holds one free-DOF row per time point t_k = k·dt (row 0 the initial state), `u0`\n"
           "and `v0` the initial state (default at rest), C = αM + βK for `rayleigh` = (α, β) (default no\n"
           "damping). Schemes: \"average\" (γ = 1/2, β = 1/4), \"linear\" (γ = 1/2, β = 1/6), \"hht\" with `alpha`\n"
           "in [−1/3, 0] (γ = (1 − 2α)/2, β = (1 − α)²/4). M is the consistent mass of the bars (`rho`) plus\n"
           "`nodal_masses`, tuples `(node, [mx, my, mz, Ix, Iy, Iz])` as `modal_analysis` takes them or `(node,\n"
           "rows)` with a symmetric 6x6 block as `modal_analysis_full` does (both triangles given), global axes.\n"
           "DOFs without mass are condensed statically as modal analysis condenses them (a given u0 or v0 must\n"
           "hold them where the DOFs with mass do). \"linear\" is stable only for dt·ω_max < √12: a longer step is refused with the step to use.\n"
           "Returns `(displacements, velocities, accelerations, energy)`, one entry per row of `force`.",
           model_time_history>(),
    method<"moving_convoy_force($self, path, axles, segments, speed, comp, r0, dt, nsteps)\n--\n\n"
           "The free-DOF load rows of a convoy travelling along the deck `path` (tuples `(node, s)`, stations\n"
           "ascending in arc length s): `axles` are `(offset, load)` and `segments` `(start, length, total)`\n"
           "tuples, acting in the global direction `comp` (0..5, 2 = vertical) with their own sign (a downward\n"
           "load is negative when +z points up). The convoy reference advances r0 + speed·dt·n for n = 0..nsteps.\n"
           "An axle pushing along 0..2 stands on the bar joining the two path nodes around it and acts by the\n"
           "bar's own end forces and moments (as `bar_concentrated` there, through releases and rigid offsets), so\n"
           "consecutive path nodes must be the ends of one bar; a segment pushing along 0..2 loads every bar it\n"
           "covers with the whole of its load there, as `bar_linear` over that stretch of the bar (so the rows\n"
           "carry its resultant and its moment on any cut of the deck). A moment axle or segment (comp 3..5) is\n"
           "shared between the two path nodes of its stretch in proportion to the distances.",
           model_moving_convoy_force>(),
    method<"hslm_resonance_sweep($self, path, axles, segments, comp, privileged_free_dof, speeds, rayleigh=..., "
           "scheme=\"average\", alpha=0.0, r0=0.0, nsteps_per_crossing=1000, nodal_masses=...)\n--\n\n"
           "For each train speed of `speeds`, the moving-convoy time history of one crossing of the deck\n"
           "`path` (as `moving_convoy_force`, the axle and segment loads taken as given, in the force unit of\n"
           "the model: the HSLM tables give kN, so a model in N scales them by 1000) integrated from rest, and the\n"
           "peak |u| of free DOF `privileged_free_dof`: a list of `(speed, peak)`. The peak occurs at the critical speed\n"
           "v = D·f₀ (coach length D, structural frequency f₀; EN 1991-2 §6.4.6.4 and Annex F). The damping\n"
           "`rayleigh` (EN 1991-2 §6.4.6.3.1, Table 6.6) is the caller's and has no default value in the code.\n"
           "M is the consistent mass of the bars plus `nodal_masses` (ballast, equipment), as `time_history`\n"
           "takes them.",
           model_hslm_resonance_sweep>(),
    method<"bar_force_history($self, u, bar, accelerations=None, ground=None, convoy=None)\n--\n\n"
           "The local end forces of `bar` at every step of the displacement history `u` (the first element\n"
           "returned by `time_history`, or any free-DOF rows such as peak modal displacements): [N, Ty, Tz, Mx,\n"
           "My, Mz] at the origin then at the extremity, recovered as `solve` recovers them (rigid end offsets,\n"
           "end releases and turned support axes included) with what acts along the bar at that instant as its\n"
           "span loads: its inertia, the load −m·a whose consistent end forces are −M·a (M the bar's consistent\n"
           "mass, a the absolute acceleration of its ends), from `accelerations` (the third element of\n"
           "`time_history`, one free-DOF row per row of `u`) plus the ground's share `ground`, a list of `(dir,\n"
           "accel)` with the samples given to `seismic_force` (one per row); and the axles and segments standing\n"
           "on it, from `convoy` = `(path, axles, segments, speed, comp, r0, dt)`, the arguments given to\n"
           "`moving_convoy_force` (row n has the convoy at r0 + n·speed·dt). What is not given is left out: with\n"
           "`u` alone the forces are those of the end displacements only (K·u of the bar), without the bar's\n"
           "inertia and without the loads standing on it; without `ground` the inertia counts the relative\n"
           "accelerations only. Damping forces (C·u̇) are never counted. They are the forces the nodes exert on\n"
           "the bar's ends, in its local axes (stiffness convention): at the extremity the internal forces of\n"
           "`Results.bar_force_at(bar, c, 1.0)`, at the origin those of `bar_force_at(bar, c, 0.0)` with their\n"
           "sign reversed (a bar in tension reads N < 0 at its origin). Every row holds one value per free DOF.",
           model_bar_force_history>(),
    method<"seismic_force($self, dir, accel, nodal_masses=...)\n--\n\n"
           "The free-DOF load rows of the ground accelerogram `accel` in global direction `dir`:\n"
           "F_n = −(M r_dir)·a_g(t_n), one row per sample, the free rows of M over every DOF: the supports move\n"
           "with the ground, so the mass they couple into the free DOFs counts (M_ff·r_f + M_fs·r_s), and a held\n"
           "acceleration gives the self-weight deflection on any mesh of prismatic bars off a soil bed (on a bar\n"
           "whose section varies or that lies on a bed, only as the mesh is refined: its mass follows the\n"
           "prismatic Hermite shapes). M the consistent mass of the bars plus\n"
           "`nodal_masses` (as `time_history` takes them: pass the same to both).",
           model_seismic_force>(),
    method<"harmonic_force($self, node, comp, amplitude, omega, dt, nsteps)\n--\n\n"
           "The free-DOF load rows of F(t) = amplitude·sin(ω t) at `node` along the global direction `comp` (0..5 =\n"
           "dx, dy, dz, rx, ry, rz), nsteps + 1 samples at `dt`. At a node whose support axes are turned (`rot_alpha`,\n"
           "rigid or elastic) the force reaches the support's own components as `seismic_force` and\n"
           "`moving_convoy_force` put theirs: a component the support blocks takes its share; only a global direction\n"
           "the support blocks wholly is refused.",
           model_harmonic_force>(),
    method<"free_to_full($self, rows)\n--\n\n"
           "Free-DOF rows (the loads of `harmonic_force`, `seismic_force` or `moving_convoy_force`, the channels\n"
           "of `time_history`) as full-DOF rows: six entries per node in model order (dx, dy, dz, rx, ry, rz,\n"
           "global components, turned back at a node with turned support axes), 0 on blocked DOFs. These are the\n"
           "rows `ModalResult.time_history_modal` takes and `mode_shape` reads; full index = 6 x node position +\n"
           "component.",
           model_free_to_full>(),
  };
  // The span's length follows from the array, so an entry added to the table is included without a
  // count to update. The table is built once, on the first call, and later calls return a view of
  // the same entries.
  return methods;
}

}  // namespace vantelorix
