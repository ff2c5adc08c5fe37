// The cable-aware tangent of a converged cable state.
#include "analysis/cable_static/cable_state.hpp"
#include "analysis/tangent/fingerprint.hpp"
#include "analysis/tangent/tangent_state.hpp"
#include "assembly/bar_kinematics.hpp"
#include "assembly/elastic_springs.hpp"
#include "assembly/node_rotations.hpp"
#include "assembly/sparse_build.hpp"
#include "assembly/stiffness_assembly.hpp"
#include "model/validate.hpp"
#include "text/format.hpp"

namespace vlx_analysis::tangent {

using vlx_base::Err;
using vlx_base::Result;
using vlx_model::Model;

namespace {

// Packs a cable state into a reusable tangent: the stiffness over the free DOFs, their numbering,
// the state itself and the model's fingerprint. The inputs are first checked to belong together,
// then the frame stiffness and the cables evaluated at the state's displacements are merged into
// one sparse operator. The state is taken as converged, with no equilibrium iteration here.
// Refusals that have no error of their own go through the text wrapper below.
AnalysisError unsupported(std::string text) {
  return AnalysisError(vlx_assembly::AssemblyError::unsupported(std::move(text)));
}

}  // namespace

Result<TangentState, AnalysisError> TangentState::of_cable_state(const Model& model,
                                                                 const statics::StaticResults& results,
                                                                 const vlx_cable::kernel::CableSolveOptions& catenary) {
  if (model.cable_elements.empty())
    return Err{unsupported(
        "of_cable_state on a cable-free model: the coupled tangent degenerates to the frame operator \u2014 use "
        "of_static_case")};
  if (results.cases.empty()) return Err{unsupported("of_cable_state: empty results")};
  // Only the first case is used, cloned so that the tangent owns its state and the caller's
  // results stay intact.
  statics::CaseResult state = results.cases.front().clone();
  auto index = vlx_model::validate(model);
  if (!index) return Err{AnalysisError(std::move(index).error())};
  auto map = vlx_assembly::DofMap::build(model, *index);
  if (!map) return Err{AnalysisError(std::move(map).error())};
  // Six displacements per node, blocked DOFs included: 10 nodes need 60 values. This comes before
  // the cables are evaluated from u_full.
  if (state.u_full.size() != 6 * model.nodes.size())
    return Err{AnalysisError::snapshot_layout_mismatch("cable-state u_full", state.u_full.size(),
                                                       6 * model.nodes.size())};
  // A state of another model can have the same length; its ids give it away.
  if (!results_fit_model(model, results, state))
    return Err{unsupported("of_cable_state: the results do not belong to this model (node or bar ids differ)")};
  const auto rotations = vlx_assembly::node_rotations(model, *index);
  auto bars = vlx_assembly::bar_kinematics(model, *index, rotations);
  if (!bars) return Err{AnalysisError(std::move(bars).error())};
  auto springs = vlx_assembly::elastic_springs(model, *index);
  if (!springs) return Err{AnalysisError(std::move(springs).error())};
  auto k = vlx_assembly::assemble_stiffness(*bars, *map, *springs);
  if (!k) return Err{AnalysisError(std::move(k).error())};
  // The cables are evaluated anew from the model's coordinates and the displacements, not taken
  // from the results, so the catenary options matter here.
  auto cables = cable_static::eval_cables_at_state(model.cable_elements, *index, cable_static::node_coords(model),
                                                   state.u_full, catenary);
  if (!cables)
    return Err{unsupported(vlx_text::format(
        "of_cable_state: cable kernel rejected the supplied state ({}) \u2014 the results do not belong to this model",
        vlx_text::format("cable element {}: {}", cables.error().id, cables.error().error.message())))};
  // The same rotations and DOF map served the frame part, so both contributions share one
  // numbering.
  const auto triplets = cable_static::cable_state_tangent_triplets(*k, *cables, rotations, *map);
  auto op = vlx_assembly::build_square(map->n_free, triplets);
  if (!op) return Err{AnalysisError(std::move(op).error())};

  TangentState t;
  t.stiffness = std::move(op).value();
  t.dofs = std::move(map).value();
  // case_id is read before the next line moves state away; likewise map was last needed for
  // n_free, before it moved into dofs.
  t.provenance.source = CableStateSource{state.case_id};
  t.state = std::move(state);
  t.fingerprint = model_fingerprint(model);
  return t;
}

}  // namespace vlx_analysis::tangent
