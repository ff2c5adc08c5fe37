// The support events of a phasing run: Jack, JackToZero (displacement and
// reaction forms) and ReplaceSupport, with the support in force at a node
// and the jack increment they share.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "analysis/phasing/phasage_run.hpp"
#include "assembly/assembly_error.hpp"
#include "assembly/node_rotations.hpp"
#include "text/format.hpp"

namespace vlx_analysis::phasing {

using vlx_base::Err;
using vlx_base::Result;
using vlx_base::Status;
using vlx_base::Unit;
using vlx_model::Support;

namespace {

bool rigid(const Support& s) { return std::holds_alternative<vlx_model::SupportRigid>(s.kind); }

AnalysisError not_rigid(const char* what, int64_t node, const Support& s) {
  const char* kind = std::holds_alternative<vlx_model::SupportUnilateral>(s.kind)
                         ? "compression-only"
                         : "elastic (spring stiffnesses)";
  return AnalysisError::unsupported(vlx_text::format(
      "phasage {} on support node {}: the support is {}, and jacks and support replacement act on rigid supports "
      "only (a jack imposes a displacement, which only a rigidly blocked DOF holds) — give the node a rigid "
      "support to jack or replace it, or load the node with a nodal force instead",
      what, node, kind));
}

// A support's own axes: Q of its turn about global Z (u_global = Q u_own),
// absent where they are the global axes, by the rule the node axes of the
// solve follow.
std::optional<vlx_assembly::NodeRotation> own_axes(const Support& s) {
  if (!s.rot_alpha || *s.rot_alpha == 0.0) return std::nullopt;
  return vlx_assembly::skew_rotation(*s.rot_alpha);
}

// The rounding a turn leaves on the own-axes component c at node position p
// of a full-length vector (global axes): the state stores a turned support's
// components turned into the global axes, so reading them back along the
// support's axes returns them within a few ulps of their block (the node's
// translations, or its rotations).  Zero where the axes are the global ones.
double own_axes_rounding(const std::optional<vlx_assembly::NodeRotation>& q, const std::vector<double>& v, size_t p,
                         size_t c) {
  if (!q) return 0.0;
  const size_t first = 6 * p + (c < 3 ? 0 : 3);
  const double size = std::max({std::fabs(v[first]), std::fabs(v[first + 1]), std::fabs(v[first + 2])});
  return 8.0 * std::numeric_limits<double>::epsilon() * size;
}

// The six components at node position p of a full-length vector (global
// axes) in the support's own axes: Q^T v, a component within the rounding of
// the turn read as zero (a DOF the support never moved or loaded along its
// axes reads exactly zero, as on an unturned support).  Read as stored where
// the axes are the global ones.
std::array<double, 6> in_own_axes(const std::optional<vlx_assembly::NodeRotation>& q, const std::vector<double>& v,
                                  size_t p) {
  std::array<double, 6> out{};
  for (size_t i = 0; i < 6; ++i) {
    if (!q) {
      out[i] = v[6 * p + i];
      continue;
    }
    double x = 0.0;
    for (size_t k = 0; k < 6; ++k) x += (*q)[k * 6 + i] * v[6 * p + k];
    out[i] = std::fabs(x) <= own_axes_rounding(q, v, p, i) ? 0.0 : x;
  }
  return out;
}

// Writes own-axes components back as global ones at node position p: Q w.
void from_own_axes(const std::optional<vlx_assembly::NodeRotation>& q, const std::array<double, 6>& w,
                   std::vector<double>& v, size_t p) {
  for (size_t i = 0; i < 6; ++i) {
    if (!q) {
      v[6 * p + i] = w[i];
      continue;
    }
    double x = 0.0;
    for (size_t k = 0; k < 6; ++k) x += (*q)[i * 6 + k] * w[k];
    v[6 * p + i] = x;
  }
}

// The prelude of the three events: the rigid support in force at the node
// and the node's position.  A node without position (a save point edited by
// hand can name one) is no active support.
Result<std::pair<Support, size_t>, PhasingError> rigid_support(const PhasingState& st, const PhasingCtx& ctx,
                                                               int64_t node, const char* what) {
  auto s = st.effective_support(ctx.model(), node);
  if (!s) return Err{std::move(s).error()};
  if (!rigid(*s)) return Err{not_rigid(what, node, *s)};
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
  // Displacements and their prestress shares along the support's own axes,
  // as the jack acts.
  const auto q = own_axes(s);
  const double u = in_own_axes(q, st.acc.u_full, p)[e.dof];
  double delta = 0.0;
  switch (e.mode) {
    case JackMode::Relatif:
      if (e.value == 0.0) return Unit{};
      delta = e.value;
      break;
    case JackMode::Absolu:
      delta = e.value - u;
      // Already there, within the rounding of the support's turn.
      if (std::fabs(delta) <= own_axes_rounding(q, st.acc.u_full, p, e.dof)) delta = 0.0;
      break;
    case JackMode::Fois:
      if (u == 0.0) return Err{PhasingError::jack_scale_of_zero(e.node, e.dof)};
      delta = u * (e.value - 1.0);
      break;
  }
  if (e.mode != JackMode::Relatif) {
    if (delta == 0.0) return Unit{};
    st.mark_jack_invalidation("Jack (state-derived mode)", e.node,
                              in_own_axes(q, st.ledgers.ledger_po.u_full, p)[e.dof] != 0.0 ||
                                  in_own_axes(q, st.ledgers.ledger_dp.u_full, p)[e.dof] != 0.0);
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
  const auto q = own_axes(s);
  if (e.form.kind == JackToZeroForm::Kind::Displacement) {
    vlx_model::Opt6 jack;
    bool any = false, prestress_share = false;
    const auto u = in_own_axes(q, st.acc.u_full, p);
    const auto po = in_own_axes(q, st.ledgers.ledger_po.u_full, p);
    const auto dp = in_own_axes(q, st.ledgers.ledger_dp.u_full, p);
    for (size_t c = 0; c < 6; ++c) {
      if (!s.blocked[c]) continue;
      if (u[c] == 0.0) continue;  // NaN counts as non-zero
      jack[c] = -u[c];
      any = true;
      if (po[c] != 0.0 || dp[c] != 0.0) prestress_share = true;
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
  const double r = in_own_axes(q, st.acc.reactions, p)[dof];
  if (r == 0.0) return Unit{};
  const ActiveView v = st.view();
  vlx_model::Opt6 unit;
  unit[dof] = 1.0;
  auto inc = ctx_.solve_increment(v, st.acc.u_full, {vlx_model::SupportDisp{e.node, unit}});
  if (!inc) return Err{std::move(inc).error()};
  const double influence = in_own_axes(q, inc->reactions, p)[dof];
  if (influence == 0.0)
    return Err{AnalysisError::unsupported(vlx_text::format(
        "phasage JackToZero(Reaction) on support node {} component {}: the unit-jack reaction influence is exactly "
        "zero (the structure offers no resistance at that DOF — a mechanism direction), so no finite jack can move "
        "the reaction",
        e.node, dof))};
  statics::scale_case(*inc, -r / influence);
  st.mark_jack_invalidation("JackToZero (reaction form)", e.node,
                            in_own_axes(q, st.ledgers.ledger_po.reactions, p)[dof] != 0.0 ||
                                in_own_axes(q, st.ledgers.ledger_dp.reactions, p)[dof] != 0.0);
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
  if (!rigid(e.support)) return Err{not_rigid("ReplaceSupport (new definition)", node, e.support)};
  const auto& [old, p] = *sp;
  // The new blocked set is read in the support's own axes: the bearing
  // keeps its orientation unless the new record turns it itself.
  Support replacement = e.support;
  if (!replacement.rot_alpha && own_axes(old)) replacement.rot_alpha = old.rot_alpha;
  const auto q = own_axes(old);
  if (own_axes(replacement).has_value() != q.has_value() ||
      (q && *replacement.rot_alpha != *old.rot_alpha))
    return Err{AnalysisError::unsupported(vlx_text::format(
        "phasage ReplaceSupport on support node {}: the new definition turns the support's axes (rot_alpha {} "
        "against {}); a replacement keeps the bearing's orientation — give the new blocked set in the support's "
        "own axes",
        node, replacement.rot_alpha.value_or(0.0), old.rot_alpha.value_or(0.0)))};
  st.support_overrides[node] = replacement;

  const vlx_model::AnalysisOption option = ctx_.model().option;
  std::array<bool, 6> released{};
  std::array<double, 6> release_own{};
  bool any = false, prestress_share = false;
  const auto r_acc = in_own_axes(q, st.acc.reactions, p);
  const auto r_po = in_own_axes(q, st.ledgers.ledger_po.reactions, p);
  const auto r_dp = in_own_axes(q, st.ledgers.ledger_dp.reactions, p);
  for (size_t c = 0; c < 6; ++c) {
    if (!old.blocked[c] || replacement.blocked[c]) continue;
    released[c] = any = true;
    release_own[c] = -r_acc[c];
    if (vlx_model::dof_active(option, static_cast<int>(c)) && (r_po[c] != 0.0 || r_dp[c] != 0.0))
      prestress_share = true;
  }
  // The released reactions handed back, in global axes.
  std::vector<double> release_global(6 * (p + 1), 0.0);
  from_own_axes(q, release_own, release_global, p);
  double release[6];
  for (size_t c = 0; c < 6; ++c) release[c] = release_global[6 * p + c];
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
  for (statics::CaseResult* s : {&st.acc, &st.ledgers.ledger_g, &st.ledgers.ledger_po, &st.ledgers.ledger_dp}) {
    if (!q) {
      for (size_t c = 0; c < 6; ++c)
        if (released[c]) s->reactions[6 * p + c] = 0.0;
      continue;
    }
    std::array<double, 6> r = in_own_axes(q, s->reactions, p);
    for (size_t c = 0; c < 6; ++c)
      if (released[c]) r[c] = 0.0;
    from_own_axes(q, r, s->reactions, p);
  }
  return Unit{};
}

}  // namespace vlx_analysis::phasing
