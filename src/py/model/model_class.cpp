// The `Model` class object: docstring and the method table, in the fixed
// order of its members (methods of later families take their places here).
#include "py/nonlinear/nonlinear_supports.hpp"
#include "py/nonlinear/path_following.hpp"
#include "py/binding/class_builder.hpp"
#include "py/nonlinear/buckling_on_state.hpp"
#include "py/cables/cable_static.hpp"
#include "py/cables/form_finding.hpp"
#include "py/model/load_case.hpp"
#include "py/sections/material_nl.hpp"
#include "py/wind/wind_buffeting.hpp"
#include "py/wind/wind_mean.hpp"
#include "py/wind/wind_temporal.hpp"
#include "py/model/model.hpp"
#include "py/statics/model_solve.hpp"
#include "py/model/model_sections.hpp"
#include "py/model/model_supports.hpp"
#include "py/traffic/carriageway.hpp"
#include "py/traffic/model_influence.hpp"
#include "py/model/model_mesh.hpp"
#include "py/wind/flutter.hpp"
#include "py/dynamics/modal.hpp"
#include "py/dynamics/time_history.hpp"
#include "py/statics/model_tangent.hpp"
#include "py/nonlinear/nonlinear.hpp"
#include "py/phasing/phasage.hpp"
#include "py/phasing/cable_phasage.hpp"
#include "py/cables/reglage.hpp"
#include "py/nonlinear/second_order.hpp"
#include "py/nonlinear/stability.hpp"
#include "py/phasing/stage.hpp"
#include "py/phasing/creep_phasing.hpp"
#include "py/io/stored_results.hpp"

namespace vantelorix {

using namespace vlx_py;

namespace {

constexpr Lit kModelDoc =
    "Model(option=\"spatiale\")\n--\n\nA structural model built incrementally from Python (`vantelorix.Model`).";

PyMethodDef model_methods[] = {
    method<"add_material($self, E, nu=0.2, rho=None, g_dyn=9.81, alpha_temp=None, name=None)\n--\n\n"
           "Add a material; returns its id. `E` is Young's modulus.",
           model_add_material>(),
    method<"add_section($self, sx=0.0, sy=None, sz=None, ix=0.0, iy=0.0, iz=0.0, ipol=None, vy=None, wy=None, "
           "vz=None, wz=None, name=None)\n--\n\n"
           "Add a constant cross-section; returns its id. Omit `sy`/`sz` to ignore shear.",
           model_add_section>(),
    method<"add_section_var_lin($self, origin, extremity, axis, name=None)\n--\n\n"
           "Add a **linearly-varying** section (CARA VAR LIN): rectangular props at the origin and\n"
           "extremity ends. `axis` ('y' or 'z') fixes which inertia interpolates degree-3 (as the section\n"
           "height) versus linearly (as its width). Each station is a dict of section props — `sx`, `ix`,\n"
           "`iy`, `iz` (required for the active DOFs) plus optional `sy`/`sz`/`ipol`. Returns the section id.",
           model_add_section_var_lin>(),
    method<"add_section_var_para($self, origin, mid, extremity, name=None)\n--\n\n"
           "Add a **parabolically-varying** section (CARA VAR PARA): a `1/P` parabola through the origin,\n"
           "mid and extremity stations (each a dict of section props, as in `add_section_var_lin`). All four\n"
           "rigidities (`sx`, `ix`, `iy`, `iz`) must be strictly positive at every station. Returns the id.",
           model_add_section_var_para>(),
    method<"add_node($self, x, y, z)\n--\n\nAdd a node at `(x, y, z)`; returns its id.", model_add_node>(),
    method<"add_bar($self, n1, n2, section, material, beta=0.0, ry_or=False, rz_or=False, ry_ex=False, rz_ex=False, "
           "ecc_or=None, ecc_ex=None)\n--\n\n"
           "Add a bar between two node ids; returns its id. Optional ART moment releases per end and rigid\n"
           "eccentric end offsets `ecc_or`/`ecc_ex` (global frame `[ex, ey, ez]`; omit/`None` ⇒ on-axis).",
           model_add_bar>(),
    method<"bar_soil($self, bar, kfx=0.0, kfy=0.0, kfz=0.0, kmx=0.0)\n--\n\n"
           "Set a single uniform Winkler soil on a bar: per-unit-length moduli along local ox/oy/oz (`kfx/kfy/kfz`)\n"
           "and torsion about ox (`kmx`). Clears any per-zone soil on that bar.",
           model_bar_soil>(),
    method<"bar_soil_zones($self, bar, zones)\n--\n\n"
           "Set **per-zone** (piecewise-constant) Winkler soil on a bar (REF-3): `zones` is a list of\n"
           "`[kfx, kfy, kfz, kmx, x_end]` where `x_end` is the absolute abscissa of each zone's far edge\n"
           "(ascending; the last should equal the bar length). Takes precedence over `bar_soil`.",
           model_bar_soil_zones>(),
    method<"add_cable_element($self, n1, n2, l0, ea, w=0.0)\n--\n\n"
           "Add a **catenary cable element** (E2; vocabulary per ADR-013) between node ids `n1`\n"
           "and `n2`; returns its id (own namespace, distinct from bars). `l0` = unstrained\n"
           "length, `ea` = axial rigidity, `w` = weight per unit unstrained length acting along\n"
           "global -Z. The weight is ELEMENT data (always active in\n"
           "`solve_cable_static`), not a load-case entry. Cables are\n"
           "consumed only by the geometric-NL driver; every linear/iterative solve rejects them.",
           model_add_cable_element>(),
    method<"add_carriageway($self, bars, chargeable_width, bridge_class=1)\n--\n\n"
           "Add a road carriageway over the deck-line `bars` with the chargeable width `chargeable_width` (m) and\n"
           "the Fascicule 61 bridge class `bridge_class` (1, 2 or 3); returns a `Carriageway` divided into lanes.\n"
           "The model is not changed.",
           model_add_carriageway>(),
    method<"support($self, node, dofs, rot_alpha=None)\n--\n\n"
           "Add a rigid support, blocking the space-separated DOFs (e.g. `\"dx dy dz rx ry rz\"`).\n\n"
           "`rot_alpha` (radians) rotates the support frame about global Z: the blocked DOFs then act along the\n"
           "rotated (skewed / inclined) support axes — e.g. a roller on a slope.",
           model_support>(),
    method<"elastic_support($self, node, kx=None, ky=None, kz=None, krx=None, kry=None, krz=None, "
           "rot_alpha=None)\n--\n\n"
           "Add a diagonal **elastic** support: per-DOF spring stiffness (`None`/omit ⇒ no spring on that DOF).\n\n"
           "`rot_alpha` (radians) rotates the support frame about global Z (inclined elastic support).",
           model_elastic_support>(),
    method<"elastic_full_support($self, node, k, rot_alpha=None)\n--\n\n"
           "Add a **coupled** elastic support (REF-1): the symmetric 6x6 support stiffness given as its\n"
           "**column-packed lower triangle** `[K00, K10..K50, K11, K21..K51, K22, ..., K55]` (21 entries), in the\n"
           "support frame (`rot_alpha` rotates it about global Z). The spring DOFs are left free; the coupled\n"
           "reaction is `R = -K*u`.",
           model_elastic_full_support>(),
    method<"unilateral_support($self, node, dofs, sign=1.0)\n--\n\n"
           "Add a **compression-only (DECOL) unilateral** support on the space-separated `dofs`. Each blocked DOF\n"
           "carries a reaction only of the given `sign` (`+1` ⇒ R ≥ 0, `−1` ⇒ R ≤ 0) and otherwise lifts off.\n"
           "Resolve with `solve_uplift`.",
           model_unilateral_support>(),
    method<"soil_spring($self, node, dof=\"dz\", f_lo=0.0, f_hi=...)\n--\n\n"
           "Mark an existing elastic-support DOF as a **nonlinear Winkler soil spring** (Phase 4): its reaction is\n"
           "clamped to `[f_lo, f_hi]`. No-tension soil ⇒ `f_lo=0`; a bearing cap ⇒ finite `f_hi`. The elastic\n"
           "stiffness is taken from the matching `elastic_support` entry. Resolve with\n"
           "`solve_plastic_soil`.",
           model_soil_spring>(),
    method<"load_case($self, name=None)\n--\n\nCreate a load case and return a handle to add loads to it.",
           model_load_case>(),
    method<"wind_loadcase($self, field, name=None)\n--\n\n"
           "**Mean wind.** Turn the `WindField` into a new load case of the model (optional `name`): drag and\n"
           "lift as one global linear load per bar, the aerodynamic torque as consistent twisting moments at\n"
           "the bar ends. Returns its `LoadCase` handle; a failure adds no case and consumes no id.",
           model_wind_loadcase>(),
    method<"write_vtu($self, results, path)\n--\n\n"
           "**VTU export (ParaView).** Write a `.vtu` with the bar mesh, one displacement vector field per\n"
           "solved case, and the case-0 bar end forces `(N, Ty, Tz, Mx, My, Mz)` as cell data.",
           model_write_vtu>(),
    method<"vtu_string($self, results)\n--\n\nThe VTU document as a string (same content as `write_vtu`).",
           model_vtu_string>(),
    method<"write_xdmf($self, results, path)\n--\n\n"
           "**XDMF export (ParaView/HDF-style).** Same mesh + fields as `write_vtu`, in XDMF.",
           model_write_xdmf>(),
    method<"results_to_json($self, results, generator=\"vantelorix\", note=\"\")\n--\n\n"
           "**INF-4 results store.** Serialize the solved results to a JSON string (round-trips via\n"
           "`results_from_json`). `generator`/`note` are recorded as provenance.",
           model_results_to_json>(),
    method<"scattered_influence_surface($self, kind, node_ids, load_comp=2, node=None, comp=2, bar=None, xi=1.0, "
           "force_comp=\"my\")\n--\n\n"
           "The `ScatteredInfluenceSurface` of one effect (the effect arguments of `influence_line`) over the deck\n"
           "nodes `node_ids` in any layout: one unit-load sweep gives the ordinate at each node, and the nodes are\n"
           "Delaunay-triangulated for linear interpolation between them. The model is only read.",
           model_scattered_influence_surface>(),
    method<"buckling_modes($self, ref_case=0)\n--\n\n"
           "Linear buckling modes of load case index `ref_case`: K x = λ KG(N) x on the free DOFs, as\n"
           "`BucklingMode` objects in ascending `factor` (only compressive patterns buckle). A case that puts\n"
           "no axial force in any bar is refused.",
           model_buckling_modes>(),
    method<"buckling_modes_two_state($self, cte_case, var_case)\n--\n\n"
           "Two-state buckling: the axial state of load case index `cte_case` is locked in and that of\n"
           "`var_case` amplified, [K − KG(N_cte)] x = λ KG(N_var) x; modes in ascending `factor`. A constant\n"
           "state that already buckles the structure is refused.",
           model_buckling_modes_two_state>(),
    method<"buckling_modes_on_state($self, tangent, add_loads)\n--\n\n"
           "Buckling about a saved state: the modes of [K_T − KG(state)] x = λ KG(add) x, `tangent` a\n"
           "`TangentState` of this model and `add_loads` a `PhaseLoads` list amplified by λ; `BucklingMode`s in\n"
           "ascending `factor`, empty when the added loads buckle nothing.",
           model_buckling_modes_on_state>(),
    method<"spectral_buffeting($self, modes, field, aero, zeta, gust_period=600.0)\n--\n\n"
           "**Wind W-B — spectral buffeting.** Frequency-domain gust response from the model, its modal\n"
           "basis, a turbulence field and the mean-wind/aero field. `zeta` is the modal damping ratio.",
           model_spectral_buffeting>(),
    method<"spectral_buffeting_aeroelastic($self, modes, field, aero, zeta, gust_period=600.0, aeroelastic=True)\n"
           "--\n\n"
           "**Wind W-D — aeroelastic buffeting.** As `spectral_buffeting`, plus motion-induced\n"
           "(self-excited) forces when `aeroelastic=True`.",
           model_spectral_buffeting_aeroelastic>(),
    method<"temporal_wind($self, field, aero, seed, dt, n_steps, opts)\n--\n\n"
           "**Wind W-C — temporal stochastic.** Synthesize wind histories (deterministic given `seed`) and\n"
           "time-step the response with Newmark + Rayleigh damping.",
           model_temporal_wind>(),
    method<"flutter_speed($self, modes, aero, derivs, zeta, sweep)\n--\n\n"
           "**Flutter.** The critical flutter wind speed of the deck: every mode of the `ModalResult` `modes`\n"
           "with ω > 1e-9 enters, each bar with an aerodynamic section of the `WindField` `aero` is a station,\n"
           "`derivs` (`AeroDerivatives`) gives the self-excited forces and `zeta` the modal structural damping.\n"
           "The uniform wind speed is swept over `sweep` (`FlutterSweep`) and the first stable-to-unstable\n"
           "bracket bisected; returns a `FlutterResult`. Meant for a few to a few tens of elastic modes.",
           model_flutter_speed>(),
    method_noargs<"solve($self)\n--\n\nRun the linear-static analysis (factor once, solve all cases).", model_solve>(),
    method_noargs<"solve_uplift($self)\n--\n\n"
                  "Static analysis with DECOL **unilateral** supports (`unilateral_support`): an active-set loop\n"
                  "releases every support DOF whose reaction has the wrong sign (lift-off) and blocks it again when\n"
                  "the node would penetrate the support. Every load case is resolved on its own; the results do not\n"
                  "superpose. Without unilateral supports it is `solve()`.",
                  model_solve_uplift>(),
    method_noargs<"solve_plastic_soil($self)\n--\n\n"
                  "Static analysis with the **nonlinear Winkler soil springs** registered by `soil_spring`: each\n"
                  "spring reaction is clamped to its `[f_lo, f_hi]` by correction forces found by initial-stress\n"
                  "iteration on the one factorised linear stiffness, per load case. A spring acting along or about\n"
                  "a horizontal axis of a skew support is refused. Without springs it is `solve()`.",
                  model_solve_plastic_soil>(),
    method<"bar_soil_plastic($self, bar, axis=\"fz\", p_lim=0.0, pos=True, neg=True)\n--\n\n"
           "F8 — mark a bar's elastic Winkler bed as **pseudo-plastic** on one local axis (`CARA PSE\n"
           "PLASTIQUE`): the bar's soil reaction yields when its **mean pressure\n"
           "along the bar** reaches `p_lim` (an `effort seuil plastique`, force per unit length). The\n"
           "elastic modulus is the bar's `bar_soil` entry on the chosen `axis`. The model\n"
           "computes the plastification on the *mean* pressure of the whole bar, so discretize the\n"
           "structure into several bars (one mean-pressure cell each). `pos`/`neg` mirror the\n"
           "`POS`/`NEG` (admit the reaction when the mean pressure is positive and/or negative). Resolve\n"
           "with `solve_plastic_soil_bars`.",
           model_bar_soil_plastic>(),
    method_noargs<"solve_plastic_soil_bars($self)\n--\n\n"
                  "Static analysis with the **pseudo-plastic bar soil** caps registered by `bar_soil_plastic`: the\n"
                  "mean soil pressure along each capped bar is clamped to its band by a uniform local correction\n"
                  "load found by initial-stress iteration on the one factorised linear stiffness, per load case.",
                  model_solve_plastic_soil_bars>(),
    method<"solve_uplift_capped($self, cap=None)\n--\n\n"
           "`solve_uplift` with an iteration cap: at most `cap` linear solves per load case (None: 2 x managed\n"
           "DOFs + 10); reaching it raises the not-converged error.",
           model_solve_uplift_capped>(),
    method<"solve_uplift_plastic($self, caps)\n--\n\n"
           "`solve_uplift` with elastoplastic **support yield caps** (`caps`: a sequence of `SupportYieldCap`):\n"
           "a capped support DOF sticks at its plastic offset, lifts off (unilateral DOFs) or yields at ±f_y.\n"
           "The load cases form a loading history: each starts from the offsets the previous one left (a\n"
           "settlement the case imposes adds to the offset). Returns `(Results, offsets)`, one final offset\n"
           "per cap in the order of `caps`.",
           model_solve_uplift_plastic>(),
    method<"solve_uplift_plastic_capped($self, caps, cap=None)\n--\n\n"
           "`solve_uplift_plastic` with an iteration cap: at most `cap` linear solves per load case (None:\n"
           "2 x managed DOFs + 10).",
           model_solve_uplift_plastic_capped>(),
    method<"solve_plastic_soil_capped($self, cap=None)\n--\n\n"
           "`solve_plastic_soil` with an iteration cap: at most `cap` linear solves per load case (None: 2000).",
           model_solve_plastic_soil_capped>(),
    method<"solve_plastic_soil_bars_capped($self, cap=None)\n--\n\n"
           "`solve_plastic_soil_bars` with an iteration cap: at most `cap` linear solves per load case (None:\n"
           "2000).",
           model_solve_plastic_soil_bars_capped>(),
    method_noargs<"model_fingerprint($self)\n--\n\n"
                  "The 64-bit structural fingerprint of the model: FNV-1a over the printed option, nodes, bars,\n"
                  "sections, materials, supports and cable elements (not the load cases). Two models that differ\n"
                  "only in their loads share it; it is deterministic within one build, not durable across builds.",
                  model_model_fingerprint>(),
    method<"solve_cable_static($self, max_iterations=60, tol_rel=1e-10, substeps=1)\n--\n\n"
           "Solve the model's single load case with its **catenary cable elements** coupled to the linear\n"
           "frame: each cable is an exact elastic catenary at the current positions of its anchors, the\n"
           "coupled system is solved by Newton iteration from the undeformed structure, with the loads and\n"
           "imposed support displacements applied in `substeps` equal steps (cable weights always in full).\n"
           "Returns a `CableStaticResults`. A `tol_rel` below the model's rounding floor ends, once the\n"
           "residual stalls there, in an error naming the residual, the floor and a reachable `tol_rel`.",
           model_solve_cable_static>(),
    method<"solve_cable_static_about($self, u0, max_iterations=60, tol_rel=1e-10, substeps=1)\n--\n\n"
           "As `solve_cable_static`, starting the Newton iteration from the full\n"
           "displacement vector `u0` (6 global values per node, node creation order; typically\n"
           "`CableStaticResults.u_full()` of an earlier state). The start changes the path, not the\n"
           "equilibrium.",
           model_solve_cable_static_about>(),
    method<"tangent_of_cable_state($self, results)\n--\n\n"
           "Save the coupled operator of a converged cable state (`results`, a `CableStaticResults` of this\n"
           "model) as a `TangentState`: the frame stiffness plus the tangent of every cable at the\n"
           "converged geometry, with the state and the current model fingerprint.",
           model_tangent_of_cable_state>(),
    method<"linearized_increment_about($self, tangent, case)\n--\n\n"
           "One solve of K_T du = F(case) against the saved coupled operator of a cable-state `tangent`\n"
           "(from `tangent_of_cable_state`), `case` the index of a load case of this model used as a live\n"
           "template (the other cases are ignored; support displacements are refused). Returns the\n"
           "displacement increment, 6 global values per node in node creation order, exact to first order\n"
           "about the saved state.",
           model_linearized_increment_about>(),
    method<"cable_influence_about($self, tangent, node, comp, load_nodes, load_comp=2)\n--\n\n"
           "The displacement influence line about a saved cable state: at each of `load_nodes` the\n"
           "translation `comp` (0 dx, 1 dy, 2 dz, global) of `node` under a unit global force along\n"
           "`load_comp` there, by one back-substitution on the coupled operator of `tangent` (from\n"
           "`tangent_of_cable_state`). Returns an `InfluenceLine`.",
           model_cable_influence_about>(),
    method<"solve_deck_camber($self, targets, max_iterations=30, tol_dev_rel=1e-9, inner_max_iterations=60, "
           "inner_tol_rel=1e-10, inner_substeps=1)\n--\n\n"
           "The fabrication camber of deck nodes that makes the dead-load deformed profile meet a target\n"
           "profile: `targets` is a list of `(node, target_z)`. Each pass re-solves the model's single load\n"
           "case on a cambered copy (cable statics when the model has cables, else the linear solve).\n"
           "Without cables the deviations are subtracted from the camber; with cables the camber follows\n"
           "Newton steps on the sensitivity of the deformed profile to the camber (coupled tangent, Broyden\n"
           "updates, steps cut back), until the largest deviation is within `tol_dev_rel` x the span scale.\n"
           "Returns `CamberResults`. Ctrl-C stops the run between passes and iterations.",
           model_solve_deck_camber>(),
    method<"solve_initial_state($self, unknowns, targets, init, max_iterations=30, tol_dev_rel=1e-9, "
           "least_squares=False, inner_tol_rel=1e-12, inner_newton_tol_rel=1e-13)\n--\n\n"
           "Initial-state form finding: the unstrained lengths of cables (`(\"cable\", id)`) and the\n"
           "unstrained-length shortenings of bars (`(\"bar\", id)`) in `unknowns`, started from `init`, such\n"
           "that under the cable statics of the model's single load case each target `(node, comp, value)`\n"
           "(comp 0 = x, 1 = y, 2 = z) reaches its absolute coordinate. Gauss-Newton with the Jacobian from\n"
           "the coupled tangent and a least-squares SVD step; more targets than unknowns only with\n"
           "`least_squares`. Returns `FormFindingResults`; the model is not changed. Ctrl-C stops the run.",
           model_solve_initial_state>(),
    method<"solve_uelm($self, x_left, z_left, x_right, z_right, hanger_x, hanger_load, sag_node, sag, ea, w, "
           "segment_cables, cable_nodes, max_passes=30, tol_dev_rel=1e-9, inner_tol_rel=1e-12, "
           "inner_newton_tol_rel=1e-13)\n--\n\n"
           "Two-stage form finding of an earth-anchored suspension span in the global X-Z plane: stage 1\n"
           "(see `uelm_stage1`) gives the funicular profile through `sag` at hanger `sag_node` and the\n"
           "segment lengths; stage 2 solves the cable statics of the model with them (`segment_cables` left\n"
           "to right, `cable_nodes` the interior nodes); an outer fixed point corrects the stage-1 inputs\n"
           "until the nodes meet the first profile. Returns `UelmResults`. Ctrl-C stops the run.",
           model_solve_uelm>(),
    method<"solve_reglage($self, unknowns, targets, objective=\"l2\", max_outer=30, tol_drift_rel=1e-10, "
           "tol_feas_rel=1e-9, inner_tol_rel=1e-10, inner_newton_tol_rel=1e-12)\n--\n\n"
           "Reglage: the load-case amplitudes (`(\"case\", id, weight, lower, upper)`) and additive cable\n"
           "unstrained-length adjustments (`(\"cable_l0\", id, weight, lower, upper)`) in `unknowns` that bring\n"
           "every target `(kind, a, b, c, lower, upper)` into its goal while minimising the weighted norm of\n"
           "the factors (`objective` \"l1\", \"l2\" or \"linf\"). Target kinds: (\"disp\", node, dof, 0, ...),\n"
           "(\"reaction\", node, dof, 0, ...), (\"bar_force\", bar, end, comp, ...), (\"cable_tension\", cable,\n"
           "0, 0, ...); `lower == upper` asks for an equality, infinite sides are open. A template case is\n"
           "left out of the base state. Models with cables re-solve the cable statics at every pass; others\n"
           "superpose unit responses. Every answer is checked against its optimality conditions. Returns\n"
           "`ReglageResults`; the model is not changed. Ctrl-C stops the run between passes.",
           model_solve_reglage>(),
    method<"solve_nonlinear($self, max_iterations=30, tol_rel=1e-10, tol_abs=0.0, tol_energy_rel=1e-12, "
           "tol_energy_abs=0.0, substeps=1, max_backtracks=40)\n--\n\n"
           "**Co-rotational** geometrically nonlinear static analysis of the model's single nodal-force load\n"
           "case: large displacements and rotations, full Newton with the consistent tangent, the load applied\n"
           "in `substeps` equal steps, a halving line search (`max_backtracks` trials) and a residual\n"
           "(`tol_rel` x force scale, floor `tol_abs`) plus energy (`tol_energy_rel`, `tol_energy_abs`)\n"
           "convergence test, at most `max_iterations` per substep. Bar releases, rigid end offsets and Winkler\n"
           "soil are handled inside the element; supports must be rigid and unturned. Returns\n"
           "`NonlinearResults`. Ctrl-C stops the run between iterations.",
           model_solve_nonlinear>(),
    method<"add_fiber_bar($self, bar, fibers, laws, points=5)\n--\n\n"
           "Make bar `bar` a force-based fibre bar for `solve_material_nl`: `fibers` `(y, z, area, law_index)` in\n"
           "the bar's local section axes, `laws` a list of `AmbientLaw`, `points` Gauss-Lobatto stations (1 to\n"
           "7, the ends included from 2). Nothing is checked here; the solve checks the bar, the section and\n"
           "the rule. A bar given twice makes every later solve fail.",
           model_add_fiber_bar>(),
    method<"add_fiber_hinge($self, bar, fibers, laws, hinge_length, xi=0.5)\n--\n\n"
           "Make bar `bar` a plastic hinge for `solve_material_nl`: one fibre section at relative abscissa `xi`\n"
           "whose rotation is its curvature times `hinge_length`, the rest of the bar rigid in bending; the\n"
           "bar's section needs both shear areas. Checked by the solve, like `add_fiber_bar`.",
           model_add_fiber_hinge>(),
    method<"solve_material_nl($self, max_iterations=60, tol_rel=1e-10, tol_abs=0.0, substeps=1, max_backtracks=40)"
           "\n--\n\n"
           "Small-displacement static analysis of the model's single nodal-force load case with material\n"
           "nonlinearity in the fibre bars (the other bars stay linear): the load in `substeps` equal steps,\n"
           "full Newton with at most `max_iterations` iterations per substep and a halving line search\n"
           "(`max_backtracks` trials), converged when the largest residual component is within `tol_rel` x\n"
           "the largest load or internal-force component, or within `tol_abs`. Supports rigid and unturned; fibre bars without offsets, releases, soil or\n"
           "variable section. Returns `MaterialNlResults`; the model is not changed. Ctrl-C stops the run\n"
           "between iterations.",
           model_solve_material_nl>(),
    method<"solve_staged_construction($self, stages)\n--\n\n"
           "Stage-by-stage construction: each `Stage` of `stages` switches its bars and supports on and off and\n"
           "is solved as one linear increment on the structure then active (idle nodes held, removed supports\n"
           "springing back); the increments accumulate. Returns a `Results` with one accumulated case per stage.\n"
           "Ctrl-C stops the run between stages.",
           model_solve_staged_construction>(),
    method<"solve_creep_phasing($self, concrete, t0, dates, case=0)\n--\n\n"
           "Hold load case `case` (its position among the model's load cases), applied at the loading age `t0`\n"
           "days, while every bar creeps and shrinks under the `Concrete` law `concrete` over `dates` (days, in\n"
           "the given order), each step under the forces of the previous state. Returns a `Results` with one\n"
           "accumulated case per date. For a statically determinate member the deflection at date d is\n"
           "(1 + ratio * phi(d, t0)) times the elastic one, ratio being the law's creep strain ratio.",
           model_solve_creep_phasing>(),
    method<"solve_creep_phasing_auto($self, concrete, t0, t_end, scheme=\"construction\", d0=1.0, case=0)\n--\n\n"
           "`solve_creep_phasing` over dates generated from `t0` to `t_end`: \"construction\" takes equal steps of\n"
           "4 to 8 days, \"aging\" blocks of four equal steps starting at `d0` and doubling block after block;\n"
           "both end at `t_end`.",
           model_solve_creep_phasing_auto>(),
    method<"solve_phasage($self, concrete, t0, timeline, kernel=\"one_shot\")\n--\n\n"
           "Run a construction-phasing `Timeline` on this model from the clock start `t0` (days) under the\n"
           "`Concrete` law `concrete`; `kernel` names the creep integrator of the timeline's date steps\n"
           "(\"one_shot\", \"volterra\" or \"kelvin_chain\"). Returns a `Phasage`: one result case per `etat`, the\n"
           "final state last, and the origin ledgers. Ctrl-C stops the run between events.",
           model_solve_phasage>(),
    method<"resume_phasage($self, concrete, snapshot_json, timeline)\n--\n\n"
           "Continue a phasing run from a save point: `snapshot_json` is the text of `Phasage.snapshot_json`\n"
           "(or of `read_snapshot`), `timeline` the events that follow the save point. The model and the\n"
           "`Concrete` law must be those the snapshot was saved under (both fingerprints are checked). Returns a\n"
           "`Phasage` whose states are those of the uninterrupted run: the saved `etat` states first, then the\n"
           "suffix's; `resumed_from()` gives the save point. Ctrl-C stops the run between events.",
           model_resume_phasage>(),
    method<"solve_phasage_variants($self, concrete, t0, prefix, branches)\n--\n\n"
           "Run the `Timeline` `prefix` once, then each `Timeline` of `branches` from its own copy of the\n"
           "prefix state (one-shot creep kernel, branches in parallel). Returns a list of `Phasage`, one per\n"
           "branch in order, each equal to `solve_phasage` over prefix and branch; when branches fail, the\n"
           "first failing branch's error is raised. Ctrl-C stops the run between the prefix's events.",
           model_solve_phasage_variants>(),
    method<"solve_phasage_chain($self, concrete, t0, stages)\n--\n\n"
           "Run the `Timeline` objects of `stages` one after the other as one phasing run (one-shot creep\n"
           "kernel). Returns one `Phasage`, equal to `solve_phasage` over the concatenated events. Ctrl-C\n"
           "stops the run between events.",
           model_solve_phasage_chain>(),
    method<"solve_phasage_pse($self, concrete, t0, timeline)\n--\n\n"
           "Staged construction on a plastic soil bed: recognised and always refused with `ValueError` (the\n"
           "plastic soil bed is solved by the static solver only); a linear-elastic soil bed runs through\n"
           "`solve_phasage`.",
           model_solve_phasage_pse>(),
    method<"solve_phasage_cables($self, concrete, t0, timeline)\n--\n\n"
           "Run a construction-phasing `Timeline` on this model, which carries cable elements, from the clock\n"
           "start `t0` (days) under the `Concrete` law `concrete` (one-shot creep). The timeline's\n"
           "`activate_cables`, `tension_cables` and `cable_thermal` events manage the cables; while a cable is\n"
           "active every increment is one coupled cable-and-frame solve (exact catenaries, linear frame). Returns\n"
           "`(Phasage, [CablePhaseState, ...])`, the cable states in ascending cable id. Ctrl-C stops the run\n"
           "between events.",
           model_solve_phasage_cables>(),
    method<"resume_phasage_cables($self, concrete, snapshot_json, timeline)\n--\n\n"
           "Continue a cable-aware phasing run from a save point (`snapshot_json`, the text of\n"
           "`Phasage.snapshot_json`), the active cables and their unstrained lengths restored as saved, with the\n"
           "events of `timeline`. The model must carry cable elements and, with the `Concrete` law, be those the\n"
           "snapshot was saved under. Returns `(Phasage, [CablePhaseState, ...])` as `solve_phasage_cables`.\n"
           "Ctrl-C stops the run between events.",
           model_resume_phasage_cables>(),
    method_noargs<"modal_frequencies($self)\n--\n\n"
                  "The angular frequencies ω (rad/s) of every mode, ascending, without nodal masses: f = ω/(2π).\n"
                  "Needs `rho` on the materials.",
                  model_modal_frequencies>(),
    method<"modal_analysis($self, nodal_masses=...)\n--\n\n"
           "Full modal analysis (`MASSE PROPRE`): every mode of K φ = ω² M φ on the free DOFs, M the consistent\n"
           "mass of the bars plus the lumped `nodal_masses` (tuples `(node, [mx, my, mz, Ix, Iy, Iz])`, global\n"
           "axes) added on top. The `ModalResult` exposes frequencies, periods, per-direction effective masses\n"
           "and cumulative ratios (EN 1998-1 §4.3.3).",
           model_modal_analysis>(),
    method<"modal_analysis_full($self, nodal_blocks=...)\n--\n\n"
           "Modal analysis with full symmetric 6x6 nodal mass blocks (`MASSE` / `MASSE SUP` and eccentric\n"
           "masses): `nodal_blocks` lists tuples `(node, rows)`, six rows of six in DOF order dx..rz, global\n"
           "axes, built with `eccentric_point_mass` and `nodal_mass_from_lower`. An empty list gives a result\n"
           "bit-identical to `modal_analysis()`; a purely diagonal block matches `modal_analysis` with the\n"
           "corresponding six values.",
           model_modal_analysis_full>(),
    method<"buckling_loads($self, ref_case=0)\n--\n\n"
           "The critical load multipliers λ of load case index `ref_case` (K x = λ KG(N) x), ascending; an\n"
           "all-tension case gives an empty list.",
           model_buckling_loads>(),
    method<"add_warping_section($self, section, iw, beta_x=0.0)\n--\n\n"
           "Attach warping / Wagner constants to a section (consumed by `lateral_torsional_buckling`):\n"
           "the warping constant `iw = Iw` (a.k.a. `Cw`, > 0; warping rigidity `E·Iw`) and the\n"
           "monosymmetry coefficient `beta_x = βx` (length units; `0` for a doubly-symmetric section).\n"
           "The 6-DOF frame element omits the warping DOF, so every other analysis ignores these.",
           model_add_warping_section>(),
    method<"lateral_torsional_buckling($self, member_bars, ref_case=0)\n--\n\n"
           "Elastic lateral-torsional buckling of the member made of `member_bars` (bar ids of collinear bars,\n"
           "end to end, in chain order, one constant section with an `add_warping_section` entry) under the\n"
           "major-axis moment and axial force of load case index `ref_case`; both member ends must be forks\n"
           "(rigid supports holding the member's lateral displacement and twist; another end is refused by\n"
           "name). Loads act at the centroid: no load-height effect. Returns an `LtbResult`: Mcr = Λ·M_ref.",
           model_lateral_torsional_buckling>(),
    method<"solve_second_order($self, case=0, max_iterations=30, tol_rel_du=1e-12, tol_rel_res=1e-10)\n--\n\n"
           "Second-order elastic (P-Delta) analysis of load case index `case`: the fixed point of\n"
           "[K − KG(N(u))] u = F with the axial field recomputed from u at every iteration. A load above the\n"
           "critical load of the current axial state is refused at once. Returns `SecondOrderResults`.",
           model_solve_second_order>(),
    method<"buckling_lambda_bisection($self, var_case=0, cte_case=None, lambda_tol_rel=1e-12, lambda_max=1e12)\n--\n\n"
           "The critical multiplier λ of K − KG(N_cte) − λ·KG(N_var) by bisection on the LDLT inertia (no\n"
           "eigen solve): load case index `var_case` is amplified, `cte_case` (optional) locked in. Without a\n"
           "constant case it is the first `buckling_loads` value within `lambda_tol_rel`.",
           model_buckling_lambda_bisection>(),
    method<"ruin_load($self, lambda_init=1.0, growth=2.0, lambda_max=1e12, lambda_tol_rel=1e-6, substeps=4, "
           "max_iterations=30, tol_rel=1e-10, max_backtracks=40)\n--\n\n"
           "The **ruin load** of the model's single nodal-force load case on the co-rotational frame: the load\n"
           "multiplier grows from `lambda_init` by `growth` until a probe (a Newton ramp in `substeps`\n"
           "increments, warm-started from the highest certified state) fails, then bisects to a relative\n"
           "width `lambda_tol_rel`. Returns a `RuinLoad` bracket; a direction still stable at `lambda_max` is\n"
           "refused, and so is a NaN or infinite load. The bracket is that of the mesh: its upper bound lies\n"
           "above the member's buckling load by about 21 % / n² with n elements per member (+5.2 %, +1.3 %,\n"
           "+0.21 % with 2, 4, 10), so 5 or more elements per member keep it within 1 %. Ctrl-C stops the\n"
           "search between probes.",
           model_ruin_load>(),
    method<"arc_length_trace($self, arc_length, max_steps=100, max_iterations=20, tol_rel=1e-10, tol_abs=0.0, "
           "max_cuts=8, desired_iterations=0, stop_lambda=..., stop_disp_inf=...)\n--\n\n"
           "**Arc-length** (cylindrical, Crisfield) continuation of the model's single nodal-force load case on\n"
           "the co-rotational frame: steps of length `arc_length` in the free displacements with the load\n"
           "factor as an unknown, so the path passes limit points. A failed step is retried with half the\n"
           "length up to `max_cuts` times; `desired_iterations` > 0 adapts the length; the trace stops after\n"
           "`max_steps` points or once |lambda| >= `stop_lambda` or the largest free displacement >=\n"
           "`stop_disp_inf` (both +inf by default). Returns an `ArcTrace`. Ctrl-C stops it between iterations.",
           model_arc_length_trace>(),
    method<"tangent_of_case($self, results, case)\n--\n\n"
           "Save the structure linearized at load case index `case` of `results` (which must come from\n"
           "`solve()` on this same model) as a `TangentState`: the linear stiffness of the model, a copy of that\n"
           "case's state and the current model fingerprint, which every consumer checks again.",
           model_tangent_of_case>(),
    method<"tangent_of_snapshot_json($self, snapshot_json)\n--\n\n"
           "Save the staged structure of a phasing save point (the text of `Phasage.snapshot_json`) as a\n"
           "`TangentState`: the stiffness of its active bars and supports with the saved section swaps, and the\n"
           "saved accumulated state. Refused for another model, and for a save point with support overrides,\n"
           "an open phase hinge or active cables.",
           model_tangent_of_snapshot_json>(),
    method<"modal_frequencies_on_state($self, tangent)\n--\n\n"
           "The angular frequencies (rad/s, ascending) of the structure about the saved state `tangent`: K is\n"
           "replaced by K − KG_eff(N_state) on the structure the tangent was linearised on. About an unloaded\n"
           "state it equals `modal_frequencies()`.",
           model_modal_frequencies_on_state>(),
    method<"modal_analysis_on_state($self, tangent, nodal_masses=...)\n--\n\n"
           "`modal_analysis` about the saved state `tangent`: K replaced by K − KG_eff(N_state) (compression\n"
           "softens, tension stiffens) on the structure the tangent was linearised on; returns a\n"
           "`ModalResult`.",
           model_modal_analysis_on_state>(),
    method<"buckling_on_state($self, tangent, add_loads)\n--\n\n"
           "The critical multipliers λ of the `PhaseLoads` list `add_loads` added to the state saved in the\n"
           "`TangentState` `tangent` (checked against this model first), in ascending order; empty when the\n"
           "added loads buckle nothing.",
           model_buckling_on_state>(),
    method<"influence_line_about($self, tangent, kind, load_nodes, load_comp=2, node=None, comp=2, bar=None, xi=1.0, "
           "force_comp=\"my\")\n--\n\n"
           "`influence_line` on the structure the `TangentState` `tangent` was linearized on (the staged\n"
           "structure of a phasing tangent), after checking that the tangent belongs to this model, converged and\n"
           "carries no regularization.",
           model_influence_line_about>(),
    method<"time_history($self, dt, force, u0=..., v0=..., rayleigh=..., scheme=\"average\", alpha=0.0)\n--\n\n"
           "Direct Newmark/HHT integration of M·ü + C·u̇ + K·u = F(t) on the free DOFs (legacy `EXEC HISTORIQUE`\n"
           "channels): `force` holds one free-DOF row per time point t_k = k·dt (row 0 the initial state), `u0`\n"
           "and `v0` the initial state (default at rest), C = αM + βK for `rayleigh` = (α, β) (default no\n"
           "damping). Schemes: \"average\" (γ = 1/2, β = 1/4), \"linear\" (γ = 1/2, β = 1/6), \"hht\" with `alpha`\n"
           "in [−1/3, 0] (γ = (1 − 2α)/2, β = (1 − α)²/4). M is the consistent mass of the bars (`rho`).\n"
           "Returns `(displacements, velocities, accelerations, energy)`, one entry per row of `force`.",
           model_time_history>(),
    method<"moving_convoy_force($self, path, axles, segments, speed, comp, r0, dt, nsteps)\n--\n\n"
           "The free-DOF load rows of a convoy travelling along the deck `path` (tuples `(node, s)`, stations\n"
           "ascending in arc length s): `axles` are `(offset, load)` and `segments` `(start, length, total)`\n"
           "tuples, acting in the global direction `comp` (0..5, 2 = vertical) with their own sign (a downward\n"
           "load is negative when +z points up). The convoy reference advances r0 + speed·dt·n for n = 0..nsteps;\n"
           "each axle and segment is split onto the bracketing path nodes by consistent linear interpolation.",
           model_moving_convoy_force>(),
    method<"hslm_resonance_sweep($self, path, axles, segments, comp, privileged_free_dof, speeds, rayleigh=..., "
           "scheme=\"average\", alpha=0.0, r0=0.0, nsteps_per_crossing=1000)\n--\n\n"
           "For each train speed of `speeds`, the moving-convoy time history of one crossing of the deck\n"
           "`path` (as `moving_convoy_force`, loads in EN units, kN) integrated from rest, and the peak |u| of\n"
           "free DOF `privileged_free_dof`: a list of `(speed, peak)`. The peak occurs at the critical speed\n"
           "v = D·f₀ (coach length D, structural frequency f₀; EN 1991-2 §6.4.6.4 and Annex F). The damping\n"
           "`rayleigh` (EN 1991-2 §6.4.6.3.1, Table 6.6) is the caller's and has no default value in the code.",
           model_hslm_resonance_sweep>(),
    method<"bar_force_history($self, u, bar)\n--\n\n"
           "The local end forces of `bar` at every step of the displacement history `u` (the first element\n"
           "returned by `time_history`): f_local = Ke_local·(R·u_global_12), [N, Ty, Tz, Mx, My, Mz] at the origin\n"
           "then at the extremity. Bars with `ART` releases, `EXC` eccentricities or `ROT` support frames at an\n"
           "end are rejected.",
           model_bar_force_history>(),
    method<"seismic_force($self, dir, accel)\n--\n\n"
           "The free-DOF load rows of the ground accelerogram `accel` in global direction `dir`:\n"
           "F_n = −(M r_dir)·a_g(t_n), one row per sample.",
           model_seismic_force>(),
    method<"harmonic_force($self, node, comp, amplitude, omega, dt, nsteps)\n--\n\n"
           "The free-DOF load rows of F(t) = amplitude·sin(ω t) on DOF `comp` of `node`, nsteps + 1 samples at `dt`.",
           model_harmonic_force>(),
    method<"influence_line($self, kind, load_nodes, load_comp=2, node=None, comp=2, bar=None, xi=1.0, "
           "force_comp=\"my\")\n--\n\n"
           "The `InfluenceLine` of one effect under a unit load in global component `load_comp` (0..5 = ux..rz)\n"
           "at each node of `load_nodes` in turn: `kind` \"reaction\" or \"displacement\" of `node`, component\n"
           "`comp` (0..5), or \"bar_force\" of `bar` at relative abscissa `xi`, component `force_comp` (N, Ty, Tz,\n"
           "Mx, My, Mz). One solve for the effect on one factorisation gives every load node's ordinate; the\n"
           "model is only read.",
           model_influence_line>(),
    method<"influence_surface($self, kind, node_grid, load_comp=2, node=None, comp=2, bar=None, xi=1.0, "
           "force_comp=\"my\")\n--\n\n"
           "The `InfluenceSurface` of one effect (the effect arguments of `influence_line`) over a rectangular\n"
           "grid of deck nodes: `node_grid` is a list of rows, each a transverse line of node ids, in increasing\n"
           "Y; along each row the longitudinal positions in increasing X. X is read along the first row and Y\n"
           "down the first column; the surface is bilinear between the nodes. The model is only read.",
           model_influence_surface>(),
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

PyTypeObject* PyModel::py_type() {
  return class_object<PyModel>(
      {.name = "builtins.Model", .doc = kModelDoc.s, .methods = model_methods, .tp_new = constructor<kModelDoc, model_new>});
}

}  // namespace vantelorix
