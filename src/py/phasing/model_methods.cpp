// The phasing family's methods of `Model` (signatures and docstrings).
#include "py/phasing/model_methods.hpp"

#include "py/binding/methods.hpp"
#include "py/phasing/cable_phasage.hpp"
#include "py/phasing/creep_phasing.hpp"
#include "py/phasing/phasage.hpp"
#include "py/phasing/stage.hpp"

namespace vantelorix {

using namespace vlx_py;

std::span<const PyMethodDef> phasing_methods() {
  static const PyMethodDef methods[] = {
    method<"solve_staged_construction($self, stages)\n--\n\n"
           "Stage-by-stage construction: each `Stage` of `stages` switches its bars and supports on and off and\n"
           "is solved as one linear increment on the structure then active (idle nodes held, removed supports\n"
           "springing back); the increments accumulate. Returns a `Results` with one accumulated case per stage.\n"
           "Ctrl-C stops the run between stages. A stage whose accumulated state pulls on a unilateral\n"
           "(compression-only) support is refused, naming it (the stages hold such supports both ways).",
           model_solve_staged_construction>(),
    method<"solve_creep_phasing($self, concrete, t0, dates, case=0)\n--\n\n"
           "Hold load case `case` (its position among the model's load cases), applied at the loading age `t0`\n"
           "days, while every bar creeps and shrinks under the `Concrete` law `concrete` over `dates` (days, in\n"
           "the given order), each step under the forces of the previous state. Returns a `Results` with one\n"
           "accumulated case per date. For a statically determinate member the deflection at date d is\n"
           "(1 + ratio * phi(d, t0)) times the elastic one, ratio being the law's creep strain ratio. A state that\n"
           "pulls on a unilateral (compression-only) support is refused, naming it.",
           model_solve_creep_phasing>(),
    method<"solve_creep_phasing_auto($self, concrete, t0, t_end, scheme=\"construction\", d0=1.0, case=0)\n--\n\n"
           "`solve_creep_phasing` over dates generated from `t0` to `t_end`: \"construction\" takes equal steps of\n"
           "4 to 8 days, \"aging\" blocks of four equal steps starting at `d0` and doubling block after block;\n"
           "both end at `t_end`.",
           model_solve_creep_phasing_auto>(),
    method<"solve_phasage($self, concrete, t0, timeline, kernel=\"one_shot\")\n--\n\n"
           "Run a construction-phasing `Timeline` on this model from the clock start `t0` (days, the age of the\n"
           "concrete in place at the start) under the `Concrete` law `concrete`; `kernel` names the creep integrator of the timeline's date steps\n"
           "(\"one_shot\", \"volterra\" or \"kelvin_chain\"; \"kelvin_chain\" fits the law by a Kelvin chain at loading\n"
           "ages from 2^-10 to 116,800 days, within 5 % of its creep at every fitted age and halfway between them,\n"
           "and refuses a force change at a concrete age it does not serve, naming the age and the ages served).\n"
           "Returns a `Phasage`: one result case per `etat`, the final state last, and the origin ledgers. Ctrl-C\n"
           "stops the run between events. An event whose accumulated state pulls on a unilateral (compression-only)\n"
           "support standing then is refused, naming it (the linear stages hold such supports both ways).",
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
  };
  return methods;
}

std::span<const PyMethodDef> phasing_snapshot_methods() {
  static const PyMethodDef methods[] = {
    method<"tangent_of_snapshot_json($self, snapshot_json)\n--\n\n"
           "Save the staged structure of a phasing save point (the text of `Phasage.snapshot_json`) as a\n"
           "`TangentState`: the stiffness of its active bars and supports with the saved section swaps, and the\n"
           "saved accumulated state. Refused for another model, and for a save point with support overrides,\n"
           "an open phase hinge or active cables.",
           model_tangent_of_snapshot_json>(),
  };
  return methods;
}

}  // namespace vantelorix
