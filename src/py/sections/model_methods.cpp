// The section family's methods of `Model` (signatures and docstrings).
#include "py/sections/model_methods.hpp"

#include "py/binding/methods.hpp"
#include "py/sections/material_nl.hpp"

namespace vantelorix {

using namespace vlx_py;

// Returns a view, not a copy. The table is a function-local static, built on the first call and
// alive until the program ends, so the span and the docstring pointers in it stay valid for the
// class that uses them.
std::span<const PyMethodDef> sections_fiber_methods() {
  // The signature in each literal has to agree with the argument positions its function reads:
  // `hinge_length`, for example, is argument 3 in model_add_fiber_hinge.
  static const PyMethodDef methods[] = {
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
  };
  // The span carries the length, three entries, so there is no all-null end entry as in the tables
  // given to class_object. One added here would be counted as a method; code that joins runs into
  // a CPython method table supplies the end entry itself.
  return methods;
}

}  // namespace vantelorix
