// The support events of a phasing run: Jack, JackToZero (displacement and
// reaction forms) and ReplaceSupport, with the support in force at a node
// and the jack increment they share.
#include <array>

#include "analysis/phasing/phasage_run.hpp"
#include "assembly/assembly_error.hpp"
#include "text/format.hpp"

namespace vlx_analysis::phasing {

using vlx_base::Err;
using vlx_base::Result;
using vlx_base::Status;
using vlx_base::Unit;
using vlx_model::Support;

namespace {

AnalysisError unsupported(std::string text) {
  return AnalysisError(vlx_assembly::AssemblyError::unsupported(std::move(text)));
}

bool axis_aligned_rigid(const Support& s) {
  return std::holds_alternative<vlx_model::SupportRigid>(s.kind) && !s.rot_alpha;
}

AnalysisError not_rigid(const char* what, int64_t node) {
  return unsupported(vlx_text::format(
      "phasage {} on support node {}: only axis-aligned Rigid supports are supported (elastic / unilateral kinds "
      "and rot_alpha-skewed supports need a support-frame reaction/displacement transfer) — keep the support rigid "
      "or extend the STG-1 surface",
      what, node));
}

// The prelude of the three events: the rigid support in force at the node
// and the node's position.  A node without position (a save point edited by
// hand can name one) is no active support.
Result<std::pair<Support, size_t>, PhasingError> rigid_support(const PhasingState& st, const PhasingCtx& ctx,
                                                               int64_t node, const char* what) {
  auto s = st.effective_support(ctx.model(), node);
  if (!s) return Err{std::move(s).error()};
  if (!axis_aligned_rigid(*s)) return Err{not_rigid(what, node)};
  auto p = vlx_model::lookup(ctx.index().nodes, node);
  if (!p) return Err{PhasingError::support_not_active(node)};
  return std::pair<Support, size_t>{std::move(s).value(), *p};
}

}  // namespace

Result<Support, PhasingError> PhasingState::effective_support(const vlx_model::Model& model, int64_t node) const {
  if (!active_supports.contains(node)) return Err{PhasingError::support_not_active(node)};
  if (auto it = support_overrides.find(node); it != support_overrides.end()) return it->second;
  for (const Support& s : model.supports)
    if (s.node == node) return s;
  return Err{PhasingError::support_not_active(node)};
}

void PhasingState::mark_jack_invalidation(const char* label, int64_t node, bool flag) {
  if (!flag || ledgers.ledger_invalidated_by) return;
  ledgers.ledger_invalidated_by = vlx_text::format(
      "{} on support node {} at date {} (the jack magnitude is derived from the accumulated state, whose prestress "
      "share at that DOF is non-zero — the increment is un-decomposable by origin)",
      label, node, date);
}

Status<PhasingError> PhasingState::apply_jack_increment(const PhasingCtx& ctx, int64_t node,
                                                        const vlx_model::Opt6& displacements) {
  const ActiveView v = view();
  auto inc = ctx.solve_increment(v, acc.u_full, {vlx_model::SupportDisp{node, displacements}});
  if (!inc) return Err{std::move(inc).error()};
  statics::accumulate(acc, *inc);
  statics::accumulate(ledgers.ledger_g, *inc);
  regime_stamps.emplace_back("jack", regime);
  return apply_elastic_redistribution(ctx, v, acc, ledgers.ledger_po, live_tendons, *inc, regime,
                                      regime_stamps);
}

Status<PhasingError> PhasageRun::jack(const events::Jack& e) {
  PhasingState& st = state_;
  auto sp = rigid_support(st, ctx_, e.node, "Jack");
  if (!sp) return Err{std::move(sp).error()};
  const auto& [s, p] = *sp;
  if (e.dof > 5 || !s.blocked[e.dof]) return Err{PhasingError::jack_on_non_rigid_dof(e.node, e.dof)};
  const size_t d = 6 * p + e.dof;
  const double u = st.acc.u_full[d];
  double delta = 0.0;
  switch (e.mode) {
    case JackMode::Relatif:
      if (e.value == 0.0) return Unit{};
      delta = e.value;
      break;
    case JackMode::Absolu: delta = e.value - u; break;
    case JackMode::Fois:
      if (u == 0.0) return Err{PhasingError::jack_scale_of_zero(e.node, e.dof)};
      delta = u * (e.value - 1.0);
      break;
  }
  if (e.mode != JackMode::Relatif) {
    if (delta == 0.0) return Unit{};
    st.mark_jack_invalidation("Jack (state-derived mode)", e.node,
                              st.ledgers.ledger_po.u_full[d] != 0.0 || st.ledgers.ledger_dp.u_full[d] != 0.0);
  }
  vlx_model::Opt6 jack;
  jack[e.dof] = delta;
  return st.apply_jack_increment(ctx_, e.node, jack);
}

Status<PhasingError> PhasageRun::jack_to_zero(const events::JackToZero& e) {
  PhasingState& st = state_;
  auto sp = rigid_support(st, ctx_, e.node, "JackToZero");
  if (!sp) return Err{std::move(sp).error()};
  const auto& [s, p] = *sp;
  if (e.form.kind == JackToZeroForm::Kind::Displacement) {
    vlx_model::Opt6 jack;
    bool any = false, prestress_share = false;
    for (size_t c = 0; c < 6; ++c) {
      if (!s.blocked[c]) continue;
      const double u = st.acc.u_full[6 * p + c];
      if (u == 0.0) continue;  // NaN counts as non-zero
      jack[c] = -u;
      any = true;
      if (st.ledgers.ledger_po.u_full[6 * p + c] != 0.0 || st.ledgers.ledger_dp.u_full[6 * p + c] != 0.0)
        prestress_share = true;
    }
    if (!any) return Unit{};
    st.mark_jack_invalidation("JackToZero (displacement form)", e.node, prestress_share);
    return st.apply_jack_increment(ctx_, e.node, jack);
  }

  const uint8_t dof = e.form.dof;
  if (dof > 5 || !s.blocked[dof]) return Err{PhasingError::jack_on_non_rigid_dof(e.node, dof)};
  if (!st.active_cables.empty())
    return Err{PhasingError::cable_event_rejected(CablePhaseRejectKind{vlx_text::format(
        "JackToZero(Reaction) on support node {} while cables are active: the unit-influence reaction-zeroing "
        "algebra is linear-only and a catenary-coupled structure violates it — use Jack with an explicit "
        "displacement, or JackToZero(Displacement)",
        e.node)})};
  const size_t d = 6 * p + dof;
  const double r = st.acc.reactions[d];
  if (r == 0.0) return Unit{};
  const ActiveView v = st.view();
  vlx_model::Opt6 unit;
  unit[dof] = 1.0;
  auto inc = ctx_.solve_increment(v, st.acc.u_full, {vlx_model::SupportDisp{e.node, unit}});
  if (!inc) return Err{std::move(inc).error()};
  const double influence = inc->reactions[d];
  if (influence == 0.0)
    return Err{unsupported(vlx_text::format(
        "phasage JackToZero(Reaction) on support node {} component {}: the unit-jack reaction influence is exactly "
        "zero (the structure offers no resistance at that DOF — a mechanism direction), so no finite jack can move "
        "the reaction",
        e.node, dof))};
  statics::scale_case(*inc, -r / influence);
  st.mark_jack_invalidation("JackToZero (reaction form)", e.node,
                            st.ledgers.ledger_po.reactions[d] != 0.0 || st.ledgers.ledger_dp.reactions[d] != 0.0);
  statics::accumulate(st.acc, *inc);
  statics::accumulate(st.ledgers.ledger_g, *inc);
  st.regime_stamps.emplace_back("jack", st.regime);
  return apply_elastic_redistribution(ctx_, v, st.acc, st.ledgers.ledger_po, st.live_tendons, *inc,
                                      st.regime, st.regime_stamps);
}

Status<PhasingError> PhasageRun::replace_support(const events::ReplaceSupport& e) {
  PhasingState& st = state_;
  const int64_t node = e.support.node;
  auto sp = rigid_support(st, ctx_, node, "ReplaceSupport (old definition)");
  if (!sp) return Err{std::move(sp).error()};
  if (!axis_aligned_rigid(e.support)) return Err{not_rigid("ReplaceSupport (new definition)", node)};
  const auto& [old, p] = *sp;
  st.support_overrides[node] = e.support;

  const vlx_model::AnalysisOption option = ctx_.model().option;
  std::array<bool, 6> released{};
  double release[6] = {};
  bool any = false, prestress_share = false;
  for (size_t c = 0; c < 6; ++c) {
    if (!old.blocked[c] || e.support.blocked[c]) continue;
    released[c] = any = true;
    release[c] = -st.acc.reactions[6 * p + c];
    if (vlx_model::dof_active(option, static_cast<int>(c)) &&
        (st.ledgers.ledger_po.reactions[6 * p + c] != 0.0 || st.ledgers.ledger_dp.reactions[6 * p + c] != 0.0))
      prestress_share = true;
  }
  if (!any) return Unit{};
  const vlx_model::NodalForce f = vlx_model::active_part(option, node, release);
  const double handed[6] = {f.fx, f.fy, f.fz, f.mx, f.my, f.mz};
  bool any_force = false;
  for (double x : handed) any_force = any_force || x != 0.0;
  if (any_force) {
    if (prestress_share && !st.ledgers.ledger_invalidated_by)
      st.ledgers.ledger_invalidated_by = vlx_text::format(
          "ReplaceSupport on node {} at date {} (the released reaction carries a non-zero prestress share — its "
          "spring-back is one un-decomposable mixed-origin increment)",
          node, st.date);
    const ActiveView v = st.view();
    auto inc = ctx_.solve_increment(v, st.acc.u_full, {f});
    if (!inc) return Err{std::move(inc).error()};
    statics::accumulate(st.acc, *inc);
    statics::accumulate(st.ledgers.ledger_g, *inc);
    st.regime_stamps.emplace_back("replace-support", st.regime);
    auto r = apply_elastic_redistribution(ctx_, v, st.acc, st.ledgers.ledger_po, st.live_tendons, *inc,
                                          st.regime, st.regime_stamps);
    if (!r) return r;
  }
  for (size_t c = 0; c < 6; ++c)
    if (released[c])
      for (statics::CaseResult* s : {&st.acc, &st.ledgers.ledger_g, &st.ledgers.ledger_po, &st.ledgers.ledger_dp})
        s->reactions[6 * p + c] = 0.0;
  return Unit{};
}

}  // namespace vlx_analysis::phasing
