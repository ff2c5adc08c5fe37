// The weighted state of the origin ledgers.
#include "analysis/phasing/ledgers.hpp"

#include <cmath>

#include "analysis/phasing/phasing_ctx.hpp"

namespace vlx_analysis::phasing {

using vlx_base::Err;

// Reweights a finished run without solving again. `final` is taken to hold each ledger once, so
// only the excess of each weight over 1 is added. The checks come first and the result is built
// last, so a refusal returns no partly mixed state.
vlx_base::Result<statics::CaseResult, PhasingError> PrestressLedgers::weighted(const statics::CaseResult& final,
                                                                               double w_g, double w_po,
                                                                               double w_dp) const {
  const std::pair<const char*, double> weights[3] = {{"w_g", w_g}, {"w_po", w_po}, {"w_dp", w_dp}};
  for (const auto& [name, w] : weights)
    if (!std::isfinite(w)) return Err{PhasingError::non_finite_weight(name, w)};
  // This stands before the shortcut for unit weights, so invalidated ledgers are refused even when
  // the weights would change nothing.
  if (ledger_invalidated_by) return Err{PhasingError::ledgers_invalidated(*ledger_invalidated_by)};

  const std::pair<const char*, const statics::CaseResult*> ledgers[3] = {
      {"weighted.s_g", &ledger_g}, {"weighted.s_po", &ledger_po}, {"weighted.s_dp", &ledger_dp}};
  for (size_t k = 0; k < 3; ++k) {
    const statics::CaseResult& l = *ledgers[k].second;
    // S(G) is compared with `final` and the other two with S(G), which has passed by then. All
    // three therefore match `final`, and the loops below can index them by its sizes.
    const statics::CaseResult& ref = k == 0 ? final : ledger_g;
    const std::string name = ledgers[k].first;
    if (l.u_full.size() != ref.u_full.size())
      return Err{AnalysisError::snapshot_layout_mismatch(name + ".u_full", l.u_full.size(), ref.u_full.size())};
    if (l.reactions.size() != ref.reactions.size())
      return Err{
          AnalysisError::snapshot_layout_mismatch(name + ".reactions", l.reactions.size(), ref.reactions.size())};
    if (l.bar_forces.size() != ref.bar_forces.size())
      return Err{
          AnalysisError::snapshot_layout_mismatch(name + ".bar_forces", l.bar_forces.size(), ref.bar_forces.size())};
  }

  // Unit weights give the final state itself (also where it holds a -0.0).
  if (w_g == 1.0 && w_po == 1.0 && w_dp == 1.0) return final;
  // With x = 10, g = 6, po = 3, dp = 1 and weights 1.35, 1, 1 the offsets are 0.35, 0, 0 and the
  // result is 10 + 0.35 * 6 = 12.1.
  const double ag = w_g - 1.0, ap = w_po - 1.0, ad = w_dp - 1.0;
  // Each product and sum is its own rounded operation (no fused multiply-add).
  auto mix = [&](double x, double g, double po, double dp) {
    double r = x + ag * g;
    r = r + ap * po;
    return r + ad * dp;
  };
  // Starting from a copy keeps whatever is not mixed below as `final` has it.
  statics::CaseResult out = final;
  for (size_t i = 0; i < out.u_full.size(); ++i)
    out.u_full[i] = mix(final.u_full[i], ledger_g.u_full[i], ledger_po.u_full[i], ledger_dp.u_full[i]);
  for (size_t i = 0; i < out.reactions.size(); ++i)
    out.reactions[i] = mix(final.reactions[i], ledger_g.reactions[i], ledger_po.reactions[i], ledger_dp.reactions[i]);
  for (size_t b = 0; b < out.bar_forces.size(); ++b) {
    const statics::BarResults &g = ledger_g.bar_forces, &po = ledger_po.bar_forces, &dp = ledger_dp.bar_forces;
    const statics::BarResults& fin = final.bar_forces;
    // Twelve values are six for each of the two bar ends.
    for (size_t k = 0; k < 12; ++k) {
      out.bar_forces.f_local(b)[k] =
          mix(fin.f_local(b)[k], g.f_local(b)[k], po.f_local(b)[k], dp.f_local(b)[k]);
      out.bar_forces.d_local(b)[k] =
          mix(fin.d_local(b)[k], g.d_local(b)[k], po.d_local(b)[k], dp.d_local(b)[k]);
    }
  }
  // Along the bars the ledgers mix alike.
  statics::add_along_bars(out, ledger_g, ag);
  // The same order as in mix, since rounded sums depend on the order of their terms.
  statics::add_along_bars(out, ledger_po, ap);
  statics::add_along_bars(out, ledger_dp, ad);
  return out;
}

}  // namespace vlx_analysis::phasing
