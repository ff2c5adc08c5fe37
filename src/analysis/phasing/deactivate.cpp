// The Deactivate arm: bars and supports leave the active substructure and
// what they carried is released onto the rest as one spring-back increment.
#include <algorithm>
#include <unordered_set>

#include "analysis/phasing/phasage_run.hpp"
#include "elements/local_frame.hpp"
#include "text/format.hpp"

namespace vlx_analysis::phasing {

using vlx_base::Err;
using vlx_base::Status;
using vlx_base::Unit;

namespace {

bool all_zero(const std::array<double, 12>& v) {
  return std::all_of(v.begin(), v.end(), [](double x) { return x == 0.0; });  // NaN counts as non-zero
}

std::string id_list(const std::vector<int64_t>& ids) {
  std::string s = "[";
  for (size_t k = 0; k < ids.size(); ++k) {
    if (k) s += ", ";
    s += std::to_string(ids[k]);
  }
  return s + "]";
}

}  // namespace

Status<PhasingError> PhasageRun::deactivate(const events::Deactivate& e) {
  PhasingState& st = state_;
  const vlx_model::Model& model = ctx_.model();

  // 1. Bars leave the active set (inactive ids and repeats are ignored).
  std::vector<int64_t> removed;
  for (int64_t id : e.bars)
    if (st.active_bars.erase(id)) removed.push_back(id);
  const std::unordered_set<int64_t> removed_set(removed.begin(), removed.end());

  // 2-3. Their hinges, section rebindings and section stages go with them.
  std::erase_if(st.hinges, [&](const auto& h) { return removed_set.contains(h.first.first); });
  for (int64_t id : removed) st.section_overrides.erase(id);
  std::erase_if(st.section_stages, [&](const SectionStage& s) { return removed_set.contains(s.bar); });

  // 4. Removing a loaded bar releases a mixed-origin state in one step.
  if (!st.ledgers.ledger_invalidated_by) {
    std::vector<int64_t> carrying;
    for (int64_t id : removed) {
      auto it = ctx_.bar_pos().find(id);
      if (it != ctx_.bar_pos().end() && !all_zero(st.acc.bar_forces.f_local(it->second))) carrying.push_back(id);
    }
    if (!carrying.empty())
      st.ledgers.invalidate(vlx_text::format(
          "Deactivate of force-carrying bars {} at date {} (bar removal releases a mixed-origin locked-in state in "
          "one un-decomposable increment)",
          id_list(carrying), st.date));
  }

  // 5. Supports: their accumulated reactions are handed back.
  SupportRelease released =
      release_supports(model.option, e.supports, st.active_supports, ctx_.index().nodes, st.acc.reactions);
  for (int64_t id : e.supports)
    if (!st.active_supports.contains(id)) st.support_overrides.erase(id);

  // 6. Bars: their end forces act on the ends that stay in the structure.
  std::vector<vlx_model::Load> loads = std::move(released.loads);
  if (!removed.empty()) {
    std::unordered_set<int64_t> kept;
    for (const auto& b : model.bars)
      if (st.active_bars.contains(b.id)) {
        kept.insert(b.n1);
        kept.insert(b.n2);
      }
    for (int64_t n : st.active_supports) kept.insert(n);
    for (int64_t id : removed) {
      auto it = ctx_.bar_pos().find(id);
      if (it == ctx_.bar_pos().end()) continue;
      const vlx_model::Bar& bar = model.bars[it->second];
      const statics::BarForces& bf = st.acc.bar_forces[it->second];
      const bool soil = bar.soil.has_value() || !bar.soil_zones.empty();
      if (all_zero(bf.f_local) && !(soil && !all_zero(bf.d_local))) continue;
      if (bar.ecc_or || bar.ecc_ex || soil)
        return Err{AnalysisError(vlx_assembly::AssemblyError::unsupported(vlx_text::format(
            "phasage Deactivate bar {}: the release of a loaded bar with EXC eccentric links or Winkler soil is not "
            "implemented (the rotation-only end-force transfer would be wrong) — keep the bar active or remove the "
            "feature",
            id)))};
      const auto& n1 = model.nodes[*vlx_model::lookup(ctx_.index().nodes, bar.n1)];
      const auto& n2 = model.nodes[*vlx_model::lookup(ctx_.index().nodes, bar.n2)];
      auto frame = vlx_elements::local_frame(model.option, n1.pos, n2.pos, bar.beta);
      if (!frame)
        return Err{AnalysisError(vlx_assembly::AssemblyError::bad_reference(
            vlx_text::format("release bar {} local frame: {}", id, frame.error().printed())))};
      std::array<double, 12> g{};
      for (size_t t = 0; t < 4; ++t) {
        const double* f = bf.f_local.data() + 3 * t;
        for (size_t c = 0; c < 3; ++c) g[3 * t + c] = f[0] * frame->x[c] + f[1] * frame->y[c] + f[2] * frame->z[c];
      }
      const int64_t ends[2] = {bar.n1, bar.n2};
      for (size_t k = 0; k < 2; ++k) {
        double v[6];
        std::copy_n(g.data() + 6 * k, 6, v);
        const vlx_model::NodalForce f = vlx_model::active_part(model.option, ends[k], v);
        const double c[6] = {f.fx, f.fy, f.fz, f.mx, f.my, f.mz};
        const bool nonzero = !std::all_of(c, c + 6, [](double x) { return x == 0.0; });
        if (kept.contains(ends[k]) && nonzero) loads.push_back(f);
      }
    }
  }

  // 7. One spring-back increment, booked to S(G).
  if (!loads.empty()) {
    const ActiveView view = st.view();
    auto inc = ctx_.solve_increment(view, st.acc.u_full, std::move(loads));
    if (!inc) return Err{std::move(inc).error()};
    st.book(*inc, &PrestressLedgers::ledger_g, "deactivate-release");
    auto r = apply_elastic_redistribution(ctx_, view, st.acc, st.ledgers.ledger_po, st.live_tendons,
                                          *inc, st.regime, st.regime_stamps);
    if (!r) return r;
  }

  // 8. A removed support carries nothing any more, in every state alike.
  for (size_t b : released.bases)
    for (statics::CaseResult* c : {&st.acc, &st.ledgers.ledger_g, &st.ledgers.ledger_po, &st.ledgers.ledger_dp})
      std::fill(c->reactions.begin() + static_cast<std::ptrdiff_t>(b),
                c->reactions.begin() + static_cast<std::ptrdiff_t>(b + 6), 0.0);

  // 9. Placement records of nodes that left the structure go with them.
  if (!st.placements.empty()) {
    const std::set<int64_t> nodes = st.active_structure_nodes(ctx_);
    std::erase_if(st.placements, [&](const auto& p) { return !nodes.contains(p.first); });
  }
  return Unit{};
}

}  // namespace vlx_analysis::phasing
