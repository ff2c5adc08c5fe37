// The texts of the regime guard.
#include "analysis/phasing/regime.hpp"

#include <string_view>

#include "text/format.hpp"

namespace vlx_analysis::phasing {

using vlx_text::format;

// Builds the refusal only: nothing here tests whether the event is allowed, so the caller must
// have decided that. The event name is printed as given and also selects the text, so it must be
// spelled exactly "Date" to get the Date wording.
RegimeRejectKind regime_event_under(const char* event, AnalysisRegime regime) {
  // A Date under second_order runs on the Kelvin chain kernel alone: the
  // refusal says so, since that is what the engineer can change.
  const bool date = std::string_view(event) == "Date";
  // Both conditions are needed: Date under Corotational, or another event under SecondOrder, takes
  // the general text below, because changing the kernel is the remedy only for this pair.
  if (date && regime == AnalysisRegime::SecondOrder)
    return {format("event Date under the second_order regime on this kernel: creep in a second-order stage runs "
                   "with kernel=\"kelvin_chain\" only (solve_phasage(..., kernel=\"kelvin_chain\")); or switch back "
                   "with SetRegime(Linear) before the Date")};
  return {format("event {} under the {} regime: it is solved by adding linear increments, which a non-linear stage "
                 "does not allow — switch back with SetRegime(Linear) first, or keep the stage linear",
                 event, regime_word(regime))};
}

// The open hinges are the caller's finding; the regime passed is the one being requested, not the
// one in force.
RegimeRejectKind regime_open_hinges(AnalysisRegime regime) {
  return {format("SetRegime({}) with open phase hinges: a geometrically nonlinear stage cannot carry an end "
                 "release opened by a phase hinge — close the hinges (CloseHinge) first",
                 regime_word(regime))};
}

// Unlike the hinge and tendon refusals, this text offers no way round, so the engineer learns only
// that the combination is unsupported.
RegimeRejectKind regime_active_cables(AnalysisRegime regime) {
  return {format("SetRegime({}) with active cable elements: cables are solved together with a linear frame; a "
                 "geometrically nonlinear frame with cables is not supported",
                 regime_word(regime))};
}

RegimeRejectKind regime_live_tendons(AnalysisRegime regime) {
  // The "ap > 0" is plain text, not a check made here: the caller's own test for live tendons has
  // to agree with it.
  return {format("SetRegime({}) with live loss-tracked tendons (ap > 0): the force each later increment costs them "
                 "by elastic shortening is found by adding linear increments, which a non-linear stage does not "
                 "allow — tension them after the non-linear stage, or use constant-force tendons",
                 regime_word(regime))};
}

RegimeRejectKind regime_date_relaxation(double date, AnalysisRegime regime, int64_t bar, int relaxation_class) {
  // Arguments fill the placeholders by position: date, regime, bar, class. The last two are both
  // integers, so swapping them would still compile and would print a wrong bar number.
  return {format("Date({}) under the {} regime with a live tendon on bar {} that relaxes (relaxation class {}): the "
                 "tendon losses of a date are solved as linear increments, which a non-linear stage does not allow, "
                 "so its relaxation loss over the interval would be dropped — switch back with SetRegime(Linear) "
                 "before the Date, or tension the tendon after the non-linear stage",
                 date, regime_word(regime), bar, relaxation_class)};
}

RegimeRejectKind regime_volterra_kernel(AnalysisRegime regime) {
  // The kernel name is a fixed argument, so this reason fits the volterra kernel alone; another
  // kernel needs its own text.
  return {format("SetRegime({}) on a {}-kernel run: that kernel integrates the whole stress history at each step "
                 "and does not run inside a non-linear stage; for creep in a second-order stage use "
                 "kernel=\"kelvin_chain\" with SetRegime(second_order)",
                 regime_word(regime), "volterra")};
}

// Takes no regime because the text names corotational itself; only the kernel's name varies, and
// it is printed as passed.
RegimeRejectKind regime_corotational_on_kernel(const char* kernel) {
  return {format("SetRegime(corotational) on a {}-kernel run: a co-rotational increment starts free of stress from "
                 "the accumulated shape, so the compression locked in before it, which drives and amplifies the "
                 "creep of the stage, would be missing without a word — use SecondOrder",
                 kernel)};
}

RegimeRejectKind regime_sauver(const std::string& label, const std::string& reason) {
  // The reason lands inside parentheses in mid-sentence, so it should be a short phrase without a
  // closing full stop; the label is quoted unchanged.
  return {format("SAUVER '{}' on a timeline with a non-linear stage ({}): a save point does not record which "
                 "increments were solved non-linearly, and a run resumed from it would take every one as linear — "
                 "save before the first non-linear stage",
                 label, reason)};
}

}  // namespace vlx_analysis::phasing
