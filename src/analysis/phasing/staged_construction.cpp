// The legacy stage-by-stage construction: each stage solved on the bars and
// supports active then, its increment summed into the full-layout state by
// the case arithmetic beside CaseResult.
#include "analysis/phasing/staged_construction.hpp"

#include <cmath>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <variant>

#include "analysis/phasing/active_working_model.hpp"
#include "analysis/phasing/cable_refusal.hpp"
#include "analysis/phasing/input_checks.hpp"
#include "analysis/phasing/phasing_ctx.hpp"
#include "analysis/phasing/phasing_state.hpp"
#include "analysis/phasing/standing_loads.hpp"
#include "analysis/phasing/unilateral_stages.hpp"
#include "analysis/statics/static_pipeline.hpp"
#include "model/bar_chord.hpp"
#include "model/validate.hpp"
#include "text/format.hpp"

namespace vlx_analysis::phasing {

using vlx_base::Err;
using vlx_base::Result;
using vlx_model::Model;

namespace {

constexpr const char* kWhat = "staged construction (solve_staged_construction)";
constexpr const char* kLift =
    "write the stages as a Timeline and run it with Model.solve_phasage_cables, whose activate_cables event "
    "brings the cables in";

}  // namespace

Result<std::vector<statics::CaseResult>, PhasingError> solve_staged_construction(const Model& model,
                                                                                 const std::vector<Stage>& stages,
                                                                                 vlx_base::StopCheck& stop) {
  if (!model.cable_elements.empty()) return Err{cables_refused(kWhat, kLift)};
  auto validated = vlx_model::validate(model);
  if (!validated) return Err{AnalysisError(std::move(validated).error())};
  const vlx_model::Index index = std::move(validated).value();
  // A non-finite load would reach the solver and be reported against the
  // internal case that carries the stage's loads: name the stage instead.
  for (size_t k = 0; k < stages.size(); ++k)
    for (size_t j = 0; j < stages[k].loads.size(); ++j)
      if (auto d = load_defect(stages[k].loads[j], vlx_text::format("stage {} load {}", k, j)))
        return Err{AnalysisError::invalid_input(*d)};

  const size_t n_nodes = model.nodes.size(), n_bars = model.bars.size();
  std::unordered_map<int64_t, size_t> bar_pos;
  std::vector<double> lengths(n_bars, 0.0);
  for (size_t p = 0; p < n_bars; ++p) {
    bar_pos.emplace(model.bars[p].id, p);
    // Validation has resolved every end node.
    const auto& a = model.nodes[*vlx_model::lookup(index.nodes, model.bars[p].n1)];
    const auto& b = model.nodes[*vlx_model::lookup(index.nodes, model.bars[p].n2)];
    // Read along its flexible part, as each stage's solve recovers it.
    lengths[p] = vlx_model::flexible_length(a.pos, b.pos, model.bars[p]);
  }

  // The accumulated state, full layout: each bar keeps the rigidities it was
  // solved with, for the reads along it.
  statics::CaseResult acc;
  acc.case_id = kNoLoadCase;
  acc.non_superposable = true;
  acc.u_full.assign(6 * n_nodes, 0.0);
  acc.reactions.assign(6 * n_nodes, 0.0);
  acc.bar_forces.resize(n_bars);
  for (size_t p = 0; p < n_bars; ++p)
    acc.bar_forces.set_constants(p, statics::BarConstants{model.bars[p].id, lengths[p]});
  std::unordered_set<vlx_model::Id> active_bars;
  std::set<int64_t> active_supports;
  std::vector<statics::CaseResult> out;
  out.reserve(stages.size());

  for (const Stage& stage : stages) {
    if (stop.requested()) return Err{AnalysisError::interrupted()};
    for (int64_t id : stage.activate_bars) active_bars.insert(id);
    for (int64_t id : stage.deactivate_bars) active_bars.erase(id);
    for (int64_t id : stage.activate_supports) active_supports.insert(id);
    SupportRelease released =
        release_supports(model.option, stage.deactivate_supports, active_supports, index.nodes, acc.reactions);

    const std::unordered_set<vlx_model::Id> supports(active_supports.begin(), active_supports.end());
    Model working = active_working_model(model, active_bars, supports, {});

    const std::string owner = vlx_text::format("the loads of stage {}", &stage - stages.data());
    // A stage's load must act on the structure standing at that stage;
    // checked also when no bar stands yet, so that nothing is skipped.
    const auto bar_active = [&](vlx_model::Id id) { return active_bars.contains(id); };
    if (auto st = loads_on_standing_structure(model, bar_active, reached_nodes(model, bar_active), stage.loads,
                                              owner, true);
        !st)
      return Err{std::move(st).error()};
    if (!working.bars.empty()) {
      std::vector<vlx_model::LoadCase> cases(1);
      cases[0].id = kNoLoadCase;
      cases[0].name = owner;
      cases[0].loads = stage.loads;
      for (auto& l : released.loads) cases[0].loads.push_back(std::move(l));

      auto built = vlx_model::build_index(working);
      if (!built) return Err{AnalysisError(std::move(built).error())};
      vlx_model::Index windex = std::move(built).value();
      auto restrained = vlx_model::check_translational_restraint(working);
      if (!restrained) return Err{AnalysisError(std::move(restrained).error())};
      auto valid_case = vlx_model::validate_load_case(working, windex, cases[0], *cases[0].name);
      if (!valid_case) return Err{AnalysisError(std::move(valid_case).error())};
      auto pipeline = statics::StaticPipeline::build_prevalidated(working, std::move(windex),
                                                                  statics::AllFixed::Solve, stop);
      if (!pipeline) return Err{std::move(pipeline).error()};
      auto solved = pipeline->solve_cases(working, cases, stop);
      if (!solved) return Err{std::move(solved).error()};
      statics::add_case_by_id(acc, solved->cases[0], bar_pos);
    }
    for (size_t base : released.bases)
      for (size_t k = 0; k < 6; ++k) acc.reactions[base + k] = 0.0;
    if (auto e = unilateral_stage_defect(model, index.nodes, active_supports, {}, acc.reactions,
                                         vlx_text::format("stage {}", &stage - stages.data())))
      return Err{std::move(*e)};

    out.push_back(acc.clone());
  }
  return out;
}

}  // namespace vlx_analysis::phasing
