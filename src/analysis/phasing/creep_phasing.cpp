/*
 * Computes how the forces of one load case redistribute as its concrete creeps and shrinks over a
 * list of dates. The elastic solution starts an accumulated state; each interval between dates is
 * cut into sub-steps, and in each the current bar forces are turned into creep and shrinkage
 * loads, solved on the same prepared pipeline and added back to that state. A copy of the state is
 * kept at each date. The automatic variant only generates the dates and then hands over to the
 * same solver. Errors end the run without partial results.
 */
#include "analysis/phasing/creep_phasing.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <variant>

#include "analysis/phasing/cable_refusal.hpp"
#include "analysis/phasing/creep_substeps.hpp"
#include "analysis/phasing/creep_strain.hpp"
#include "analysis/phasing/input_checks.hpp"
#include "analysis/phasing/phasing_ctx.hpp"
#include "analysis/phasing/unilateral_stages.hpp"
#include "analysis/statics/span_actions.hpp"
#include "analysis/statics/static_pipeline.hpp"
#include "assembly/assembly_error.hpp"
#include "model/hereditary_dates.hpp"
#include "model/validate.hpp"
#include "pool/pool.hpp"
#include "text/format.hpp"

namespace vlx_analysis::phasing {

using vlx_base::Err;
using vlx_base::Result;
using vlx_model::Load;
using vlx_model::Model;

namespace {

constexpr size_t kMinTask = 64;

// The creep and shrinkage loads of every bar under the state's forces, built
// on the pool in tasks of at least kMinTask bars and joined in bar order.
std::vector<Load> creep_loads(const Model& model, const vlx_model::Index& index,
                              const vlx_model::creep::TimeDependentConcrete& law,
                              const statics::CaseResult& state, const std::vector<std::array<double, 3>>& rig,
                              double ratio, double dphi, double dsh) {
  // The helpers expect a map of overrides; this analysis has none, so one constant empty map
  // serves all tasks.
  static const std::map<int64_t, int64_t> no_overrides;
  // Force records and model bars are paired by position, so both lists must be in the same order;
  // the smaller size bounds the loop.
  const size_t n = std::min(state.bar_forces.size(), model.bars.size());
  const size_t workers = vlx_pool::num_threads();
  // Aims at about four tasks per worker, rounding up. For 1000 bars and 4 workers, 1015 / 16 gives
  // 63, raised to 64; that makes 16 tasks, the last with the remaining 40 bars.
  const size_t chunk = std::max(kMinTask, (n + 4 * workers - 1) / (4 * workers));
  const size_t tasks = n == 0 ? 0 : (n + chunk - 1) / chunk;
  auto parts = vlx_pool::parallel_map<std::vector<Load>>(tasks, [&](size_t k) {
    std::vector<Load> out;
    const size_t end = std::min(n, (k + 1) * chunk);
    for (size_t i = k * chunk; i < end; ++i) {
      // A law tied to a material loads only the bars of that material; a law without one applies
      // to every bar.
      if (law.material && *law.material != model.bars[i].material) continue;
      add_creep_loads(state, i, creep_rigidity(model, index, no_overrides, i, rig[i]), ratio, dphi, dsh, out,
                      section_varies(model, index, no_overrides, i));
    }
    return out;
  });
  std::vector<Load> all;
  for (auto& p : parts) std::move(p.begin(), p.end(), std::back_inserter(all));
  return all;
}

AnalysisError unsupported(std::string text) {
  return AnalysisError(vlx_assembly::AssemblyError::unsupported(std::move(text)));
}

}  // namespace

// On success states[i] belongs to dates[i] and holds the total state, not the increment since the
// date before. An empty date list gives the elastic state alone.
Result<CreepPhasingResult, PhasingError> solve_creep_phasing(const Model& model,
                                                             const vlx_model::creep::TimeDependentConcrete& law,
                                                             const std::vector<double>& dates, size_t case_index,
                                                             double t0, vlx_base::StopCheck& stop) {
  if (!model.cable_elements.empty())
    return Err{cables_refused(
        "creep phasing over dates (solve_creep_phasing, solve_creep_phasing_auto)",
        "the stages of a model with cables run through Model.solve_phasage_cables, whose dates do not advance "
        "while a cable is active (creep is not coupled with the cables), so no creep over dates is run on it")};
  if (auto d = law_defect(law)) return Err{AnalysisError::invalid_input(std::move(*d))};
  if (!std::isfinite(t0))
    return Err{AnalysisError::invalid_input(vlx_text::format("creep phasing loading age t0 = {} is not finite", t0))};
  for (double d : dates)
    if (!std::isfinite(d))
      return Err{AnalysisError::invalid_input(vlx_text::format("creep phasing date {} is not a finite day", d))};
  auto validated = vlx_model::validate(model);
  if (!validated) return Err{AnalysisError(std::move(validated).error())};
  // Built once and used for the elastic cases and all increments, so the stiffness stays that of
  // the given model throughout. The validated index moves into the pipeline and is read from there
  // afterwards.
  auto pipeline = statics::StaticPipeline::build_prevalidated(model, std::move(validated).value(), stop);
  if (!pipeline) return Err{std::move(pipeline).error()};
  auto all = pipeline->solve_cases(model, model.load_cases, stop);
  if (!all) return Err{std::move(all).error()};
  // Must come before the indexing below; a model without load cases gets no further than this,
  // whatever the index.
  if (case_index >= model.load_cases.size())
    return Err{unsupported(vlx_text::format("phasing: load case {} out of range", case_index))};

  CreepPhasingResult out;
  out.elastic = all->cases[case_index].clone();
  auto rig = bar_rigidities(model, pipeline->index());
  if (!rig) return Err{std::move(rig).error()};
  if (auto e = unilateral_stage_defect(model, pipeline->index().nodes, out.elastic.reactions,
                                       vlx_text::format("the elastic state of load case {}", case_index)))
    return Err{std::move(*e)};
  // A separate copy, so that out.elastic stays the pure elastic solution and keeps its own
  // superposition flag.
  statics::CaseResult acc = out.elastic.clone();
  acc.non_superposable = true;

  // Shrinkage enters by differences from its value at t0, so what the law gives up to that age
  // causes no load. sh_prev and clock always describe the same moment, the end of the last
  // sub-step.
  double sh_prev = law.shrinkage(t0);
  double clock = t0;
  const double ratio = law.creep_strain_ratio();
  auto phi = [&](double t, double tau) { return law.creep_coefficient(t, tau); };
  for (double d : dates) {
    if (stop.requested()) return Err{AnalysisError::interrupted()};
    // Each interval is integrated through sub-steps of bounded creep, so the
    // states at the dates do not depend on how many dates are asked for.
    SubstepPlan plan = creep_substeps(clock, d, std::vector<double>{t0}, phi);
    if (plan.shortfall) {
      // The rest of the interval would be one step in which the creep
      // coefficient moves by far more than a sub-step's bound.
      const SubstepShortfall& f = *plan.shortfall;
      // A lower bound, since one sub-step moves the coefficient by at most kMaxCreepStep: a rest
      // of 2.5 such steps needs at least 3.
      const double needed = std::ceil(f.rest / kMaxCreepStep);
      // The advice to add a date appears only when that lower bound fits into the sub-step
      // allowance of one interval; otherwise the message suggests just a later t0.
      return Err{AnalysisError::invalid_input(vlx_text::format(
          "creep phasing date {}: {} sub-steps, each moving the creep coefficient by at most {}, reach only day {}: "
          "the load applied at age {} days still creeps by phi = {} from there to day {} (to phi = {}) — at least "
          "{} more sub-steps, which the date does not take; give a later loading age t0{}",
          d, kMaxSubsteps, kMaxCreepStep, f.reached, t0, f.rest, d, f.phi_end, needed,
          needed <= static_cast<double>(kMaxSubsteps)
              ? vlx_text::format(" or add a date {} before it", f.reached)
              : std::string()))};
    }
    for (double s : plan.ends) {
      // The coefficient is always measured from loading age t0, also for forces that arose later
      // through redistribution. If it is 1.2 at the clock and 1.5 at s, dphi is 0.3, applied to
      // the forces standing at the start of the sub-step.
      const double dphi = law.creep_coefficient(s, t0) - law.creep_coefficient(clock, t0), sh = law.shrinkage(s);
      std::vector<Load> loads = creep_loads(model, pipeline->index(), law, acc, *rig, ratio, dphi, sh - sh_prev);
      if (!loads.empty()) {
        std::vector<vlx_model::LoadCase> cases(1);
        cases[0].id = kNoLoadCase;
        cases[0].name = "creep+shrinkage increment";
        cases[0].loads = std::move(loads);
        // These loads are generated after the model was validated, so they need their own check
        // before the prepared solve.
        auto v = vlx_model::validate_load_case(model, pipeline->index(), cases[0], "the creep and shrinkage increment");
        if (!v) return Err{AnalysisError(std::move(v).error())};
        auto inc = pipeline->solve_cases_prepared(model, cases, stop);
        if (!inc) return Err{std::move(inc).error()};
        const statics::CaseResult& c = (*inc)[0];
        // With the span loads and the imposed strains between the ends.
        statics::accumulate(acc, c);
      }
      // Advances even when the sub-step produced no loads; otherwise the next increment would
      // count this stretch again.
      clock = s;
      sh_prev = sh;
    }
    // Checked at the requested dates and on the elastic state, not after each sub-step.
    if (auto e = unilateral_stage_defect(model, pipeline->index().nodes, acc.reactions,
                                         vlx_text::format("the state at date {}", d)))
      return Err{std::move(*e)};
    // Copied, because acc goes on accumulating towards the next date.
    out.states.push_back(acc.clone());
  }
  out.dates = dates;
  return out;
}

// d0 matters only for the aging scheme; the construction scheme ignores it. The dates are
// generated first, so a bad span is reported before any defect of the model.
Result<CreepPhasingResult, PhasingError> solve_creep_phasing_auto(const Model& model,
                                                                  const vlx_model::creep::TimeDependentConcrete& law,
                                                                  DateScheme scheme, size_t case_index, double t0,
                                                                  double t_end, double d0,
                                                                  vlx_base::StopCheck& stop) {
  auto dates = scheme == DateScheme::Aging ? vlx_model::hereditary::aging_dates(t0, t_end, d0)
                                           : vlx_model::hereditary::construction_dates(t0, t_end);
  if (!dates) {
    const auto& e = dates.error();
    // A backward span gets the phasing error for dates, which carries both days; other failures
    // keep only their message text.
    if (std::holds_alternative<vlx_model::hereditary::HereditaryError::SpanBackward>(e.kind))
      return Err{PhasingError::date_backward(t_end, t0)};
    return Err{unsupported(vlx_text::format("auto date-refinement: {}", e.message()))};
  }
  return solve_creep_phasing(model, law, *dates, case_index, t0, stop);
}

}  // namespace vlx_analysis::phasing
