// The cable family's methods of `Model` (signatures and docstrings).
#include "py/cables/model_methods.hpp"

#include "py/binding/methods.hpp"
#include "py/cables/cable_static.hpp"
#include "py/cables/form_finding.hpp"
#include "py/cables/reglage.hpp"

namespace vantelorix {

using namespace vlx_py;

// Binds the cable-statics methods of `Model` to their C++ functions, and pairs each with the
// signature and help text Python shows. The methods build on one another: a solve gives a
// `CableStaticResults`, its `u_full()` can start solve_cable_static_about, tangent_of_cable_state
// turns the state into a `TangentState`, and linearized_increment_about solves one load case
// against that tangent. The entries stand in registration order, so moving one changes the order
// in which the class receives its methods.
std::span<const PyMethodDef> cables_static_methods() {
  // The array is static because the returned span only points at it; an automatic array would be
  // gone when the caller read the span. The line holding two dashes, followed by a blank line, is
  // what CPython uses to split the signature from the help text, so it has to stay exactly as
  // written in each entry.
  static const PyMethodDef methods[] = {
    method<"solve_cable_static($self, max_iterations=60, tol_rel=1e-10, substeps=1)\n--\n\n"
           "Solve the model's single load case with its **catenary cable elements** coupled to the linear\n"
           "frame: each cable is an exact elastic catenary at the current positions of its anchors, the\n"
           "coupled system is solved by Newton iteration from the undeformed structure, with the loads and\n"
           "imposed support displacements applied in `substeps` equal steps (cable weights always in full).\n"
           "Returns a `CableStaticResults`. Forces are measured against forces and moments against moments,\n"
           "each residual entry above its rounding floor (a few ulps of the terms it sums and of the cables'\n"
           "force change under the rounding of their anchors' coordinates): a `tol_rel` asking for less is\n"
           "met at that floor, wherever the model sits.",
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
  };
  // The span carries the length, so there is no null end entry here, unlike in the method tables
  // of the result classes. CPython needs such an entry wherever these definitions finally stand in
  // a type's table.
  return methods;
}

// Binds the methods that search for a shape or a set of adjustments, each of which runs a whole
// series of equilibrium solves. The C++ functions read required arguments by their place in the
// signature: in solve_uelm the span takes places 0 to 9, segment_cables is 10 and cable_nodes is
// 11. Inserting a required argument in the text therefore shifts the places that the function must
// read.
std::span<const PyMethodDef> cables_form_methods() {
  // The defaults written in these signatures must agree with the structs behind the option tables,
  // which supply the value when an argument is left out. For example, inner_tol_rel=1e-12 and
  // inner_newton_tol_rel=1e-13 of solve_initial_state and solve_uelm repeat the members of
  // InnerTolerances. The option names must match the tables in the same way: solve_uelm says
  // max_passes where solve_initial_state says max_iterations, though both fill the same field.
  static const PyMethodDef methods[] = {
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
           "superpose unit responses. A goal met to within the resolution of its measured state, and a factor\n"
           "moving by less than the observables can tell, count as met and settled. Every answer is checked\n"
           "against its optimality conditions. Returns `ReglageResults`; the model is not changed. Ctrl-C\n"
           "stops the run between passes.",
           model_solve_reglage>(),
  };
  // As with the first run, the span stays valid for the life of the process, because the array is
  // a function-local static that is never destroyed before exit.
  return methods;
}

}  // namespace vantelorix
