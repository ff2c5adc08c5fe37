// The statics family's methods of `Model` (signatures and docstrings).
#include "py/statics/model_methods.hpp"

#include "py/binding/methods.hpp"
#include "py/statics/model_solve.hpp"
#include "py/statics/model_tangent.hpp"

namespace vantelorix {

using namespace vlx_py;

// Hands the `Model` class its statics methods in three separate runs (solve, fingerprint,
// tangent), so that each run can stand at its own place in the registration order. Each function
// returns a span over a function-local static array, which is built on the first call and lives
// until the program ends, so the span stays valid after the return. The span carries the length,
// so these arrays need no closing null entry.
std::span<const PyMethodDef> statics_solve_methods() {
  static const PyMethodDef methods[] = {
    method_noargs<"solve($self)\n--\n\nRun the linear-static analysis (factor once, solve all cases). Unilateral\n"
                  "(compression-only) supports are held both ways, as rigid ones (`solve_uplift` resolves their\n"
                  "contact).",
                  model_solve>(),
  };
  return methods;
}

std::span<const PyMethodDef> statics_fingerprint_methods() {
  static const PyMethodDef methods[] = {
    method_noargs<"model_fingerprint($self)\n--\n\n"
                  "The 64-bit structural fingerprint of the model: FNV-1a over the printed option, nodes, bars,\n"
                  "sections, materials, supports and cable elements (not the load cases). Two models that differ\n"
                  "only in their loads share it; it is deterministic within one build, not durable across builds.",
                  model_model_fingerprint>(),
  };
  return methods;
}

std::span<const PyMethodDef> statics_tangent_methods() {
  // Bound with `method` because its target reads two arguments from `Args`; the targets of the
  // other two runs take the model alone.
  static const PyMethodDef methods[] = {
    method<"tangent_of_case($self, results, case)\n--\n\n"
           "Save the structure linearized at load case index `case` of `results` (which must come from\n"
           "`solve()` on this same model) as a `TangentState`: the linear stiffness of the model, a copy of that\n"
           "case's state and the current model fingerprint, which every consumer checks again.",
           model_tangent_of_case>(),
  };
  return methods;
}

}  // namespace vantelorix
