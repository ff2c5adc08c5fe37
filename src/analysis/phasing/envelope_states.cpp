// The envelope of chosen ETAT states of a phasage.
#include "analysis/phasing/envelope_states.hpp"

#include "analysis/statics/combination_blocks.hpp"

namespace vlx_analysis::phasing {

namespace {

// Builds the lower and upper extremes of a list of states by copying the first state twice and
// folding each later one into both copies. The fold indexes the arrays of its two targets by the
// sizes of the incoming state, so every state is compared with the front one first, and a mismatch
// is returned as an error before anything is folded. The pair is marked as extremes last, once
// both hold their final values.
bool same_shape(const statics::CaseResult& a, const statics::CaseResult& b) {
  if (a.u_full.size() != b.u_full.size() || a.reactions.size() != b.reactions.size() ||
      a.bar_forces.size() != b.bar_forces.size())
    return false;
  // Equal constants tables settle the match at once; the bar-by-bar comparison runs only when they
  // differ.
  if (a.bar_forces.constants_table() == b.bar_forces.constants_table()) return true;
  for (size_t k = 0; k < a.bar_forces.size(); ++k)
    if (a.bar_forces.bar(k) != b.bar_forces.bar(k)) return false;
  return true;
}

// One more state into the per-component extremes (shapes already checked).
void fold_state(statics::CaseResult& lo, statics::CaseResult& hi, const statics::CaseResult& st) {
  for (size_t i = 0; i < st.u_full.size(); ++i) {
    statics::take_min(lo.u_full[i], st.u_full[i]);
    statics::take_max(hi.u_full[i], st.u_full[i]);
  }
  for (size_t i = 0; i < st.reactions.size(); ++i) {
    statics::take_min(lo.reactions[i], st.reactions[i]);
    statics::take_max(hi.reactions[i], st.reactions[i]);
  }
  for (size_t b = 0; b < st.bar_forces.size(); ++b) {
    const auto& f = st.bar_forces.f_local(b);
    const auto& d = st.bar_forces.d_local(b);
    auto &lf = lo.bar_forces.f_local(b), &hf = hi.bar_forces.f_local(b);
    auto &ld = lo.bar_forces.d_local(b), &hd = hi.bar_forces.d_local(b);
    // Each component is folded on its own, so the twelve values of one bar in lo or hi may come
    // from different states.
    for (size_t k = 0; k < 12; ++k) {
      statics::take_min(lf[k], f[k]);
      statics::take_max(hf[k], f[k]);
      statics::take_min(ld[k], d[k]);
      statics::take_max(hd[k], d[k]);
    }
  }
}

}  // namespace

vlx_base::Result<std::pair<statics::CaseResult, statics::CaseResult>, AnalysisError> envelope_states(
    std::span<const statics::CaseResult> states) {
  if (states.empty())
    return vlx_base::Err{AnalysisError::invalid_input(
        "phasage envelope selection is empty: no ETAT state to envelope (an envelope of zero states has no extreme)")};
  for (const statics::CaseResult& s : states)
    if (!same_shape(states.front(), s))
      return vlx_base::Err{AnalysisError::invalid_input(
          "phasage envelope states differ in shape (DOF count or bar set): they cannot be enveloped component-wise")};

  statics::CaseResult lo = states.front();
  statics::CaseResult hi = states.front();
  // Starts at 1 because both copies already hold state 0. For one DOF with values 2, -1, 5, lo
  // goes 2, -1, -1 and hi goes 2, 2, 5.
  for (size_t s = 1; s < states.size(); ++s) fold_state(lo, hi, states[s]);
  statics::mark_extremes(lo, hi);
  return std::pair<statics::CaseResult, statics::CaseResult>{std::move(lo), std::move(hi)};
}

}  // namespace vlx_analysis::phasing
