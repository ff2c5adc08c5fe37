// The refusals of a Date whose kernel or law cannot give a creep: a Kelvin
// chain asked for an age it does not follow, a law without a finite creep
// coefficient at a loading age, sub-steps that run out before the date.
#include <algorithm>
#include <cmath>

#include "analysis/phasing/date_internals.hpp"
#include "analysis/phasing/rounding_scale.hpp"
#include "text/format.hpp"

namespace vlx_analysis::phasing {

using vlx_base::Err;
using vlx_base::Unit;

std::string volterra_too_long(const char* takes, size_t dates) {
  return vlx_text::format(
      " (\"volterra\" takes {} too, but each of its dates re-reads the whole history before it, and this timeline has "
      "{} dates)",
      takes, dates);
}

// The Kelvin chain serves loads applied at the ages it follows the law at:
// a force change of concrete of another age (a NaN age included) is
// refused, naming what takes it, its age and the ages served.  The way out
// depends on the regime and on the timeline's `dates`: under the linear one
// the "volterra" kernel takes any age (on a long timeline "one_shot" serves
// its length), but no other kernel runs a date under second order.
vlx_base::Status<PhasingError> chain_serves(const CreepKernel& kernel, AnalysisRegime regime, double t,
                                            const char* what, int64_t id, double age, size_t dates) {
  if (age >= kernel.lowest_age && age <= kernel.highest_age) return Unit{};
  const bool long_run = dates > kVolterraDates;
  const std::string other = long_run ? "the \"one_shot\" kernel" + volterra_too_long("any age", dates)
                                     : std::string("the \"volterra\" kernel");
  const std::string way_out =
      regime == AnalysisRegime::Linear
          ? "use " + other
          : vlx_text::format(
                "under the {} regime no other kernel runs a date: keep that concrete's force changes within the ages "
                "served (activate(..., age=...) gives a bar its age), or run the timeline in the linear regime with "
                "{}",
                regime_word(regime), other);
  return Err{AnalysisError::invalid_input(vlx_text::format(
      "phasage Date({}): the kelvin_chain creep kernel follows the concrete law for loads applied at concrete ages "
      "from {} to {} days, but {} {} takes a force change at age {} days — the chain cannot give its creep; {}",
      t, kernel.lowest_age, kernel.highest_age, what, id, age, way_out))};
}

// The same for the records of the creeping bars of `state` the bank has
// still to fold.
vlx_base::Status<PhasingError> chain_serves_records(const PhasingCtx& ctx, const PhasingState& st,
                                                    const statics::CaseResult& state, const HereditaryState& h,
                                                    const DateBars& b, double t) {
  const auto& model = ctx.model();
  const auto& bars = state.bar_forces;
  const size_t n = std::min({h.records.size(), h.bank->folded.size(), b.creeping.size(), bars.size()});
  for (size_t i = 0; i < n; ++i) {
    if (h.bank->folded[i] == h.records[i].size() || !b.creeping[i]) continue;
    // The age first: the scale is read only for a record the chain does not
    // serve.
    std::optional<double> scale;
    for (size_t k = h.bank->folded[i]; k < h.records[i].size(); ++k) {
      const HistoryRecord& r = h.records[i][k];
      const double age = aged(r.date, b.shift[i]);
      if (age >= ctx.kernel().lowest_age && age <= ctx.kernel().highest_age) continue;
      if (!scale) scale = bar_action_scale(bars, i);
      if (rounding_record(r, *scale)) continue;
      return chain_serves(ctx.kernel(), st.regime, t, "bar", model.bars[i].id, age, b.script_dates);
    }
  }
  return Unit{};
}

// A load applied at a concrete age where the law gives no finite creep
// coefficient (the high-strength and B3 laws at age 0): its creep is not
// defined, whatever the kernel.  The text names the law, the age, the
// coefficient and what takes the load; under "one_shot", which creeps every
// force from the activation, it points to a hereditary kernel for a load
// applied later ("kelvin_chain" on a timeline of more than kVolterraDates
// `dates`).
PhasingError law_gives_no_creep(const vlx_model::creep::TimeDependentConcrete& law, CreepKernel::Kind kernel,
                                double t, const char* what, int64_t id, double age, double phi, size_t dates) {
  const bool one_shot = kernel == CreepKernel::Kind::OneShot;
  const std::string later = dates > kVolterraDates
                                ? " or, for a load applied later, use the \"kelvin_chain\" kernel" +
                                      volterra_too_long("it", dates)
                                : std::string(" or, for a load applied later, use the \"volterra\" kernel");
  return AnalysisError::invalid_input(vlx_text::format(
      "phasage Date({}): the concrete law {} gives no finite creep coefficient for a load applied at concrete age "
      "{} days (phi = {}), but {} {} {} — its creep is not defined; give that concrete an age the law serves "
      "(activate(..., age=...)){}",
      t, vlx_model::creep::printed(law.code), age, phi, what, id,
      one_shot ? "carries forces, which the \"one_shot\" kernel creeps from its activation at that age"
               : "takes a force change at that age",
      one_shot ? later : std::string()));
}

// A Date whose sub-steps ran out before its end: the creep coefficient of
// one loading date still moves by more than a sub-step's bound over the rest,
// which one step would cross as if it did not.  The text names the date, the
// concrete (a bar of it, cast or activated with that age), its loading day and
// age, how far the coefficient still rises and to what, and the ways out.
PhasingError substeps_run_out(const vlx_model::Model& model, const DateBars& b, double t,
                              const SubstepShortfall& s) {
  // A bar of that concrete: the first active one whose age shift it is, one
  // that creeps under the law first.
  std::optional<size_t> bar;
  for (size_t i : b.active)
    if (b.shift[i] == s.key.shift && (!bar || (b.creeping[i] && !b.creeping[*bar]))) bar = i;
  const double needed = std::ceil(s.rest / kMaxCreepStep);
  const std::string concrete =
      bar ? vlx_text::format("the concrete of bar {}", model.bars[*bar].id) : std::string("a concrete");
  return AnalysisError::invalid_input(vlx_text::format(
      "phasage Date({}): {} sub-steps, each moving the creep coefficient of every load by at most {}, reach only "
      "day {}: {}, loaded on day {} at age {} days, still creeps by phi = {} from there to day "
      "{} (to phi = {}) — at least {} more sub-steps, which the date does not take; give that concrete a later "
      "loading age (activate(..., age=...)){}",
      t, kMaxSubsteps, kMaxCreepStep, s.reached, concrete, s.key.tau,
      aged(s.key.tau, s.key.shift), s.rest, t, s.phi_end, needed,
      needed <= static_cast<double>(kMaxSubsteps)
          ? vlx_text::format(" or split the date (a date({}) before it)", s.reached)
          : std::string()));
}

}  // namespace vlx_analysis::phasing
