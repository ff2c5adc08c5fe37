// The frame tangent of a solved static case, and the linear operator of a model.
#include "analysis/tangent/tangent_state.hpp"

#include "analysis/tangent/fingerprint.hpp"
#include "analysis/tangent/refusal_texts.hpp"
#include "analysis/tangent/working_model.hpp"
#include "assembly/bar_kinematics.hpp"
#include "assembly/elastic_springs.hpp"
#include "assembly/node_rotations.hpp"
#include "assembly/stiffness_assembly.hpp"
#include "model/validate.hpp"
#include "text/format.hpp"

namespace vlx_analysis::tangent {

using vlx_base::Err;
using vlx_base::Result;
using vlx_model::Model;

namespace {

// Inheriting from every lambda and exposing each `operator()` gives `std::visit` one overload set
// to choose from by type. An alternative added to TangentSource without a matching lambda fails to
// compile.
template <class... T>
struct Overloaded : T... {
  using T::operator()...;
};

}  // namespace

// Results of another model can share the case count and even the bar count;
// every node id must sit at its model position and every bar id in order.
bool results_fit_model(const Model& model, const statics::StaticResults& results, const statics::CaseResult& c) {
  if (c.u_full.size() != 6 * model.nodes.size()) return false;
  for (size_t p = 0; p < model.nodes.size(); ++p) {
    // Positions are compared as well as presence, because displacements are stored by node
    // position. With model nodes 1, 2 and results that place node 2 first, the sizes agree, but
    // node 1 is found at position 1 instead of 0 and the results are rejected.
    auto it = results.node_index.find(model.nodes[p].id);
    if (it == results.node_index.end() || it->second != p) return false;
  }
  // Equal counts are needed before `bar(k)` is read for every model bar.
  if (c.bar_forces.size() != model.bars.size()) return false;
  for (size_t k = 0; k < model.bars.size(); ++k)
    if (c.bar_forces.bar(k) != model.bars[k].id) return false;
  return true;
}

std::string source_text(const TangentSource& source) {
  return std::visit(Overloaded{
                        [](const StaticCaseSource& s) { return vlx_text::format("static_case:{}", s.case_id); },
                        [](const EtatSource& s) { return vlx_text::format("etat:{}", s.label); },
                        [](const CableStateSource& s) { return vlx_text::format("cable_state:{}", s.case_id); },
                    },
                    source);
}

// Each stage feeds the next: validation yields the index that all later stages use, and assembly
// needs the kinematics, the DOF map and the springs together. The first failing stage ends the
// build with its own error wrapped as an AnalysisError.
Result<LinearOperator, AnalysisError> linear_operator(const Model& model) {
  auto index = vlx_model::validate(model);
  if (!index) return Err{AnalysisError(std::move(index).error())};
  auto map = vlx_assembly::DofMap::build(model, *index);
  if (!map) return Err{AnalysisError(std::move(map).error())};
  auto rotations = vlx_assembly::node_rotations(model, *index);
  auto bars = vlx_assembly::bar_kinematics(model, *index, rotations);
  if (!bars) return Err{AnalysisError(std::move(bars).error())};
  auto springs = vlx_assembly::elastic_springs(model, *index);
  if (!springs) return Err{AnalysisError(std::move(springs).error())};
  auto k = vlx_assembly::assemble_stiffness(*bars, *map, *springs);
  if (!k) return Err{AnalysisError(std::move(k).error())};
  return LinearOperator{std::move(map).value(), std::move(k).value()};
}

// Section overrides, active set and own forces are left empty and the flags keep their defaults
// (converged, not regularised), so provenance_gate later hands back the caller's model itself.
Result<TangentState, AnalysisError> TangentState::of_static_case(const Model& model,
                                                                 const statics::StaticResults& results,
                                                                 size_t case_index) {
  // `results.cases` is indexed without a bounds check just below, so the range test must precede
  // it. With 3 cases, index 3 is already refused.
  if (case_index >= results.cases.size())
    return Err{AnalysisError::unsupported(
        vlx_text::format("tangent: case index {} out of range ({} cases)", case_index, results.cases.size()))};
  const statics::CaseResult& c = results.cases[case_index];
  if (!results_fit_model(model, results, c))
    return Err{AnalysisError::unsupported("tangent: the results do not belong to this model (node or bar ids differ)")};
  // The tangent keeps its own copy of the case, so it does not depend on `results` staying alive.
  statics::CaseResult state = c.clone();
  auto op = linear_operator(model);
  if (!op) return Err{std::move(op).error()};
  TangentState t;
  t.stiffness = std::move(op->stiffness);
  t.dofs = std::move(op->dofs);
  // The case id is read here because `state` is moved from on the next line.
  t.provenance.source = StaticCaseSource{state.case_id};
  t.state = std::move(state);
  // This must be computed from the same model the operator was built on, since provenance_gate
  // recomputes it and compares.
  t.fingerprint = model_fingerprint(model);
  return t;
}

}  // namespace vlx_analysis::tangent
