// The nonlinear family's methods of `Model` (signatures and docstrings).
#include "py/nonlinear/model_methods.hpp"

#include "py/binding/methods.hpp"
#include "py/nonlinear/buckling_on_state.hpp"
#include "py/nonlinear/nonlinear.hpp"
#include "py/nonlinear/nonlinear_supports.hpp"
#include "py/nonlinear/path_following.hpp"
#include "py/nonlinear/second_order.hpp"
#include "py/nonlinear/stability.hpp"

namespace vantelorix {

using namespace vlx_py;

// Supplies the nonlinear and buckling methods of the Python Model class as separate tables, from
// buckling modes through uplift, soil and Newton solves to stability and on-state buckling. Each
// function returns a view of its own static array, in which a row binds a signature and docstring
// to a C++ handler at compile time. The tables are independent of each other and need no call
// order, so a caller can place each family at its own position in the class. Their rows hold no
// terminator; the length travels in the span.
std::span<const PyMethodDef> nonlinear_buckling_mode_methods() {
  // Static storage is required because the returned span only points at the rows. The null row
  // that CPython needs at the end of a method table has to be supplied by whoever joins these
  // tables. For the two-state row, take a member that buckles at 100 under one load pattern: with
  // 40 locked in by `cte_case` and 20 from `var_case`, the factor is (100 − 40) / 20 = 3. The last
  // row's argument order matters, since its handler reads `tangent` at index 0 and `add_loads` at
  // index 1.
  static const PyMethodDef methods[] = {
    method<"buckling_modes($self, ref_case=0)\n--\n\n"
           "Linear buckling modes of load case index `ref_case`: K x = λ KG(N) x on the free DOFs, as\n"
           "`BucklingMode` objects in ascending `factor` (only compressive patterns buckle). A case that puts\n"
           "no axial force in any bar is refused. A unilateral (compression-only) support is taken as blocked only\n"
           "where the load presses it; one the load leaves unloaded or pulls is refused by node.",
           model_buckling_modes>(),
    method<"buckling_modes_two_state($self, cte_case, var_case)\n--\n\n"
           "Two-state buckling: the axial state of load case index `cte_case` is locked in and that of\n"
           "`var_case` amplified, [K − KG(N_cte)] x = λ KG(N_var) x; modes in ascending `factor`. A constant\n"
           "state that already buckles the structure is refused, and so is a unilateral (compression-only) support\n"
           "that the load up to the first multiplier leaves unloaded or pulls.",
           model_buckling_modes_two_state>(),
    method<"buckling_modes_on_state($self, tangent, add_loads)\n--\n\n"
           "Buckling about a saved state: the modes of [K_T − KG(state)] x = λ KG(add) x, `tangent` a\n"
           "`TangentState` of this model and `add_loads` a `PhaseLoads` list amplified by λ; `BucklingMode`s in\n"
           "ascending `factor`, empty when the added loads buckle nothing. A unilateral (compression-only) support\n"
           "that the state plus the loads up to the first multiplier leaves unloaded or pulls is refused by node.",
           model_buckling_modes_on_state>(),
  };
  // The span takes its length from the array type, so an added row is picked up without a count to
  // edit.
  return methods;
}

// Both methods take nothing but the model and read the supports or springs registered on it
// beforehand. Their rows therefore use method_noargs, and a row that gains a parameter has to
// change to method as well as change its signature.
std::span<const PyMethodDef> nonlinear_support_methods() {
  // These solves are nonlinear even though the stiffness is elastic, so the results of two load
  // cases must not be added; the combined load needs a case of its own. For a soil spring with the
  // band [0, 100] whose linear reaction would be 130, the reaction is held at 100 and the
  // remaining 30 has to be carried by the rest of the structure. That shifts load to other
  // springs, which is why the correction forces are found by iteration.
  static const PyMethodDef methods[] = {
    method_noargs<"solve_uplift($self)\n--\n\n"
                  "Static analysis with DECOL **unilateral** supports (`unilateral_support`): an active-set loop\n"
                  "releases every support DOF whose reaction has the wrong sign (lift-off) and blocks it again when\n"
                  "the node would penetrate the support. At a node whose axes a support turns (`rot_alpha`) the\n"
                  "reaction and the travel are read along those axes. Every load case is resolved on its own; the\n"
                  "results do not superpose. Without unilateral supports it is `solve()`.",
                  model_solve_uplift>(),
    method_noargs<"solve_plastic_soil($self)\n--\n\n"
                  "Static analysis with the **nonlinear Winkler soil springs** registered by `soil_spring`: each\n"
                  "spring reaction is clamped to its `[f_lo, f_hi]` by correction forces found by initial-stress\n"
                  "iteration on the one factorised linear stiffness, per load case. A spring acting along or about\n"
                  "a horizontal axis of a skew support is refused. Without springs it is `solve()`.",
                  model_solve_plastic_soil>(),
  };
  return methods;
}

// Holds the bar-soil solve and the variants with an iteration cap or support yield caps. "Cap" has
// two meanings in these rows: `cap` limits the number of linear solves, while `caps` is a sequence
// of force limits on supports.
std::span<const PyMethodDef> nonlinear_capped_support_methods() {
  // The iteration limit applies per load case. With 6 managed DOFs the default is 2 × 6 + 10 = 22
  // solves, so three cases may take up to 66; the soil variants default to 2000 instead. In the
  // yield-cap rows the order of the load cases matters. A support capped at 50 that would
  // elastically carry 80 stays at 50 and keeps a plastic offset, and the next case starts from
  // that offset. Reordering the cases can therefore change both the results and the final offsets.
  static const PyMethodDef methods[] = {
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
  };
  return methods;
}

// Holds the co-rotational solve in a table of its own. It works on a model with a single
// nodal-force load case, unlike the solves above, which go through the load cases one by one.
std::span<const PyMethodDef> nonlinear_newton_methods() {
  // The limits multiply. With substeps=4 the load is applied at 25, 50, 75 and 100 percent, and
  // max_iterations=30 then allows up to 120 Newton iterations in total. The line search halves the
  // step, so its 40 trials reach down to about 1e-12 of the full step. tol_abs=0.0 sets no
  // absolute floor, which leaves the residual test purely relative to the force scale.
  static const PyMethodDef methods[] = {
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
  };
  return methods;
}

// Gives the multipliers without mode shapes; buckling_modes in the first table is the counterpart
// that returns BucklingMode objects. The two docstrings state the same eigenproblem and the same
// rule for unilateral supports, so a change to one usually concerns the other.
std::span<const PyMethodDef> nonlinear_buckling_load_methods() {
  // A multiplier scales the whole reference case. If that case puts 250 of compression in a bar
  // and the lowest λ is 3.2, buckling comes at 800; a λ below 1 means the case itself already
  // exceeds the critical load. An empty list is a valid answer here, so callers must test for it
  // before taking the first entry.
  static const PyMethodDef methods[] = {
    method<"buckling_loads($self, ref_case=0)\n--\n\n"
           "The critical load multipliers λ of load case index `ref_case` (K x = λ KG(N) x), ascending; an\n"
           "all-tension case gives an empty list. A compressed bar with both end rotations of a bending plane\n"
           "released has no bending DOF of its own there: where its own buckling as a pinned strut would come\n"
           "first, it is refused by id (cut it into two bars). A unilateral (compression-only) support is taken as\n"
           "blocked only where the case presses it; one the case leaves unloaded or pulls is refused by node.",
           model_buckling_loads>(),
  };
  return methods;
}

// Groups the analyses that look for a limit or follow a path up to it: lateral-torsional buckling,
// second-order equilibrium, bisection on λ, ruin load and arc-length tracing. They differ in what
// they return, from a plain multiplier to result objects, and in which load cases they accept.
std::span<const PyMethodDef> nonlinear_stability_methods() {
  // For the torsional formula, take r0² = 2, y0² = 1 and Pz = PT = 100: 2·(100 − P)² = P² gives P
  // ≈ 58.6, so an offset shear centre lowers the load well below min(Pz, PT). For ruin_load with
  // the defaults, probes run at 1, 2, 4, 8; if 8 fails the bracket is [4, 8], and about 20
  // halvings bring it to the relative width 1e-6. For arc_length_trace, max_cuts=8 lets a step
  // shrink to 1/256 of its length, and the `...` defaults stand for +inf.
  static const PyMethodDef methods[] = {
    method<"lateral_torsional_buckling($self, member_bars, ref_case=0)\n--\n\n"
           "Elastic lateral-torsional buckling of the member made of `member_bars` (bar ids of collinear bars\n"
           "end to end, listed from either end of the member, each drawn either way: the member is read along\n"
           "its chain of nodes; one constant section with an `add_warping_section` entry) under the\n"
           "major-axis moment and axial force of load case index `ref_case`; both member ends must be forks\n"
           "(rigid supports holding the member's lateral displacement and twist; another end is refused by\n"
           "name). It solves, on elements with the warping DOF, ∫(EIz·v''² + GJ·φ'² + EIw·φ''²) =\n"
           "Λ·∫(−2M·v''φ − N·v'² − 2N·y0·v'φ' − (βx·M + N·r0²)·φ'²), N tension positive, y0 the shear centre's\n"
           "offset along the depth axis on which βx is measured (see `add_warping_section`), r0² = (ipol or\n"
           "iy + iz)/sx + y0² about the shear centre: under compression alone the lowest root of\n"
           "r0²·(Pz − P)·(PT − P) = P²·y0² (Pz the weak-axis Euler load, PT the torsional load), min(Pz, PT)\n"
           "on a doubly symmetric section. A monosymmetric section (βx ≠ 0) under axial force takes y0 from\n"
           "`add_section(..., extz=...)` (`exty` for a section bending about z), and is refused without it.\n"
           "Loads act at the shear centre: no load-height effect (on a monosymmetric section a gravity load at\n"
           "the centroid, above a shear centre near a larger bottom flange, buckles lower). Supports at the\n"
           "member's inner nodes do not brace it: Λ is that of the member between its end forks (on the safe\n"
           "side); give each braced segment as a member of its own. Bars with rigid end offsets are refused,\n"
           "so is a bar whose local axes turn the section against the first bar's (a monosymmetric one turned\n"
           "over by a bar drawn the other way). The moment and axial force are read along each bar as\n"
           "`bar_force_at` reads them, loads inside the bar included (a point load kinks the moment diagram\n"
           "where it acts, a partial load bends it between its ends), so Λ does not depend on how the member\n"
           "is cut into bars or drawn (the section lying in the bars' local axes, every bar drawn the other\n"
           "way may turn a monosymmetric one over). The reduced member is banded: time and memory grow\n"
           "linearly with its bars. Returns an `LtbResult`:\n"
           "Mcr = Λ·M_ref; its mode runs along the member as listed.",
           model_lateral_torsional_buckling>(),
    method<"solve_second_order($self, case=0, max_iterations=30, tol_rel_du=1e-12, tol_rel_res=1e-10)\n--\n\n"
           "Second-order elastic (P-Delta) analysis of load case index `case`: the fixed point of\n"
           "[K − KG(N(u))] u = F with the axial field recomputed from u at every iteration, rigid end offsets\n"
           "carrying their bar's end force. It converges when u moves by at most `tol_rel_du` or by what\n"
           "rounding resolves of it (translations against translations, rotations against rotations) and the\n"
           "residual by at most `tol_rel_res` (forces against forces, moments against moments), each residual\n"
           "entry above its rounding floor; an iterate whose residual lies within that floor has stopped\n"
           "moving. A load above the critical\n"
           "load of the current axial state is refused at once. Returns `SecondOrderResults`.",
           model_solve_second_order>(),
    method<"buckling_lambda_bisection($self, var_case=0, cte_case=None, lambda_tol_rel=1e-12, lambda_max=1e12)\n--\n\n"
           "The critical multiplier λ of K − KG(N_cte) − λ·KG(N_var) by bisection on the LDLT inertia (no\n"
           "eigen solve): load case index `var_case` is amplified, `cte_case` (optional) locked in. Without a\n"
           "constant case it is the first `buckling_loads` value within `lambda_tol_rel`. A unilateral\n"
           "(compression-only) support that the load up to λ leaves unloaded or pulls is refused by node.",
           model_buckling_lambda_bisection>(),
    method<"ruin_load($self, lambda_init=1.0, growth=2.0, lambda_max=1e12, lambda_tol_rel=1e-6, substeps=4, "
           "max_iterations=30, tol_rel=1e-10, max_backtracks=40)\n--\n\n"
           "The **ruin load** of the model's single nodal-force load case on the co-rotational frame: the load\n"
           "multiplier grows from `lambda_init` by `growth` until a probe (a Newton ramp in `substeps`\n"
           "increments, warm-started from the highest certified state) fails, then bisects to a relative\n"
           "width `lambda_tol_rel`. A failed probe bounds the bracket only once smaller steps from the last\n"
           "converged state fail too, so the bracket does not depend on `lambda_init` and `growth`. Returns a\n"
           "`RuinLoad` bracket; a direction still stable at `lambda_max` is refused, so is a path that still\n"
           "rises where Newton fails (a regular tangent below the failure), and so is a NaN or infinite load.\n"
           "The bracket is that of the mesh: its upper bound lies above the member's buckling load by about\n"
           "0.75 % with 2 elements per buckled half-wave, falling as the fourth power of their number\n"
           "(+0.051 %, +0.0014 %, +0.0001 % with 4, 10, 20), plus the member's axial strain P/EA at that load;\n"
           "so 4 elements per half-wave keep it within 0.1 %: 2 elements for a cantilever, 4 for a pinned and\n"
           "8 for a fixed-fixed member. The bracket is elastic: a model with fibre bars (`add_fiber_bar`,\n"
           "`add_fiber_hinge`) is refused, `solve_material_nl` reads them. Ctrl-C stops the search between probes.",
           model_ruin_load>(),
    method<"arc_length_trace($self, arc_length, max_steps=100, max_iterations=20, tol_rel=1e-10, tol_abs=0.0, "
           "max_cuts=8, desired_iterations=0, stop_lambda=..., stop_disp_inf=...)\n--\n\n"
           "**Arc-length** (cylindrical, Crisfield) continuation of the model's single nodal-force load case on\n"
           "the co-rotational frame: steps of length `arc_length` in the free displacements with the load\n"
           "factor as an unknown, so the path passes limit points. A failed step is retried with half the\n"
           "length up to `max_cuts` times; `desired_iterations` > 0 adapts the length; the trace stops after\n"
           "`max_steps` points or once |lambda| >= `stop_lambda` or the largest free displacement >=\n"
           "`stop_disp_inf` (both +inf by default). Returns an `ArcTrace`; a trace that fails names the check\n"
           "that ended its last attempt and carries the points it reached as the ValueError's `trace` (an\n"
           "`ArcTrace`). Ctrl-C stops it between iterations.",
           model_arc_length_trace>(),
  };
  return methods;
}

// Holds only the multiplier form of on-state buckling; the form with mode shapes is in the first
// table. Both handlers call the same helper, so asking for the multipliers and then the modes runs
// the whole analysis twice.
std::span<const PyMethodDef> nonlinear_on_state_methods() {
  // The handler reads `tangent` at index 0 and `add_loads` at index 1, so the signature has to
  // keep that order. It computes the full modes, keeps each one's lambda and returns a list of
  // floats. λ applies to the added loads alone, not to the saved state. Its errors start with
  // "on-state buckling failed: ", whereas the modes form raises the engine's message without a
  // prefix.
  static const PyMethodDef methods[] = {
    method<"buckling_on_state($self, tangent, add_loads)\n--\n\n"
           "The critical multipliers λ of the `PhaseLoads` list `add_loads` added to the state saved in the\n"
           "`TangentState` `tangent` (checked against this model first), in ascending order; empty when the\n"
           "added loads buckle nothing. A unilateral (compression-only) support that the state plus the loads up\n"
           "to the first multiplier leaves unloaded or pulls is refused by node.",
           model_buckling_on_state>(),
  };
  return methods;
}

}  // namespace vantelorix
