// The content checks of a save point against the model it resumes on.
#include "analysis/phasing/snapshot_content.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>
#include <string>

#include "analysis/phasing/phasing_ctx.hpp"
#include "analysis/phasing/tendon_flow.hpp"
#include "analysis/statics/recovery.hpp"
#include "assembly/assembly_error.hpp"
#include "assembly/node_rotations.hpp"
#include "elements/force_flow.hpp"
#include "model/bar_chord.hpp"
#include "model/force_flow.hpp"
#include "model/validate.hpp"
#include "text/format.hpp"

namespace vlx_analysis::phasing {

using vlx_base::Err;
using vlx_base::Result;
using vlx_base::Status;
using vlx_base::Unit;

namespace {

template <class... T>
AnalysisError bad_content(std::string_view key, const T&... what) {
  return AnalysisError(vlx_assembly::AssemblyError::unsupported(vlx_text::format(
      "phasing snapshot: {} {} — the snapshot is corrupted or belongs to another model", key, vlx_text::format(what...))));
}

bool all_finite(const double* v, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// The first non-finite value of a state, as "u_full[i] = v" and the like.
std::optional<std::string> non_finite_in(const statics::CaseResult& c) {
  for (size_t i = 0; i < c.u_full.size(); ++i)
    if (!std::isfinite(c.u_full[i])) return vlx_text::format("u_full[{}] = {}", i, c.u_full[i]);
  for (size_t i = 0; i < c.reactions.size(); ++i)
    if (!std::isfinite(c.reactions[i])) return vlx_text::format("reactions[{}] = {}", i, c.reactions[i]);
  for (size_t b = 0; b < c.bar_forces.size(); ++b) {
    const auto& f = c.bar_forces.f_local(b);
    const auto& d = c.bar_forces.d_local(b);
    for (size_t j = 0; j < 12; ++j) {
      if (!std::isfinite(f[j])) return vlx_text::format("bar_forces[{}].f_local[{}] = {}", b, j, f[j]);
      if (!std::isfinite(d[j])) return vlx_text::format("bar_forces[{}].d_local[{}] = {}", b, j, d[j]);
    }
  }
  return std::nullopt;
}


// No load, strain, jump or rigidity a run writes along a bar comes near
// this size in any unit system; the recovery along the bar would overflow
// on one that does.
constexpr double kLargestSpanCoefficient = 1e100;

// Per bar position, the constants of every section the snapshot shows the
// bar on: its own, its rebinding's, and its section stages' old and new
// ones.  A state's record holds those of the section its last increment was
// solved on.
Result<std::vector<std::vector<statics::BarConstants>>, PhasingError> section_constants(const PhasingCtx& ctx,
                                                                                       const PhasingSnapshot& snap) {
  const vlx_model::Model& model = ctx.model();
  std::vector<std::vector<int64_t>> extra(model.bars.size());
  auto add = [&](int64_t bar, int64_t section) {
    auto it = ctx.bar_pos().find(bar);
    if (it == ctx.bar_pos().end() || section == model.bars[it->second].section) return;
    auto& v = extra[it->second];
    if (std::find(v.begin(), v.end(), section) == v.end()) v.push_back(section);
  };
  for (const auto& [bar, section] : snap.section_overrides) add(bar, section);
  for (const auto& st : snap.section_stages) {
    add(st.bar, st.old_section);
    add(st.bar, st.new_section);
  }
  size_t layers = 1;
  for (const auto& v : extra) layers = std::max(layers, v.size() + 1);
  std::vector<std::vector<statics::BarConstants>> out(model.bars.size());
  // Layer 0 binds every bar to its own section, layer j each bar to its
  // j-th other one.
  for (size_t j = 0; j < layers; ++j) {
    std::map<int64_t, int64_t> sections;
    for (size_t p = 0; j > 0 && p < extra.size(); ++p)
      if (extra[p].size() >= j) sections[model.bars[p].id] = extra[p][j - 1];
    auto swapped = model_with_sections(ctx, sections);
    if (!swapped) return Err{std::move(swapped).error()};
    for (size_t p = 0; p < model.bars.size() && p < swapped->kin.size(); ++p)
      if (j == 0 || sections.contains(model.bars[p].id))
        out[p].push_back(statics::bar_constants(model.bars[p].id, swapped->kin[p]));
  }
  return out;
}

// Every bar record of state `name`: the model's length, and no rigidity
// (never solved) or those of a section the bar has been on.  A record read
// from a file of a build that kept no axial rigidity has ea = 0; one of a
// build that read values along a bar on rigid offsets over its node-to-node
// length holds that length (`chords`), which the restore replaces.
Status<PhasingError> check_bar_records(const std::string& name, const statics::CaseResult& c,
                                       const statics::CaseResult& zero, const std::vector<double>& chords,
                                       const std::vector<std::vector<statics::BarConstants>>& sections) {
  const statics::BarResults& bars = c.bar_forces;
  for (size_t b = 0; b < bars.size() && b < zero.bar_forces.size() && b < sections.size(); ++b) {
    const statics::BarConstants& k = bars.constants(b);
    const std::string key = vlx_text::format("{}.bar_forces[{}]", name, b);
    const double L = zero.bar_forces.length(b);
    if (!(k.length == L) && !(b < chords.size() && k.length == chords[b]))
      return Err{bad_content(key, "(bar {}) has length = {}, but the model's bar is {} long", k.bar, k.length, L)};
    if (k.ea == 0.0 && k.eiy == 0.0 && k.eiz == 0.0 && k.gasy == 0.0 && k.gasz == 0.0) continue;
    auto same = [&](const statics::BarConstants& s) {
      return (k.ea == s.ea || k.ea == 0.0) && k.eiy == s.eiy && k.eiz == s.eiz && k.gasy == s.gasy &&
             k.gasz == s.gasz;
    };
    if (std::any_of(sections[b].begin(), sections[b].end(), same)) continue;
    const statics::BarConstants& own = sections[b].front();
    const std::pair<const char*, std::pair<double, double>> values[] = {{"ea", {k.ea, own.ea}},
                                                                        {"eiy", {k.eiy, own.eiy}},
                                                                        {"eiz", {k.eiz, own.eiz}},
                                                                        {"gasy", {k.gasy, own.gasy}},
                                                                        {"gasz", {k.gasz, own.gasz}}};
    for (const auto& [what, v] : values)
      if (!(v.first == v.second) && !(v.first == 0.0 && std::string(what) == "ea"))
        return Err{bad_content(key, "(bar {}) has {} = {}, but its section gives {} = {} (nor does any section it "
                                    "was swapped to)",
                               k.bar, what, v.first, what, v.second)};
    return Err{bad_content(key, "(bar {}) has rigidities no section it has been on gives", k.bar)};
  }
  return Unit{};
}

// The span actions of state `name`: each on a bar of the state, over a
// stretch lo <= hi of [0, 1], with finite coefficients of a size a run
// reaches; on a bar on a soil bed a force flow only as the couple of a
// tendon force's change (the force itself is pieces of load there).
Status<PhasingError> check_span_actions(const std::string& name, const statics::CaseResult& c,
                                        const vlx_model::Model& model) {
  const std::string key = name + ".span_actions";
  for (const statics::SpanBar& sb : c.spans.bars) {
    if (sb.bar >= c.bar_forces.size())
      return Err{bad_content(key, "names bar position {}, but the state holds {} bars", static_cast<int64_t>(sb.bar),
                             c.bar_forces.size())};
    for (size_t k = 0; k < sb.actions.size(); ++k) {
      const statics::SpanAction& a = sb.actions[k];
      if (!(a.lo >= 0.0 && a.lo <= a.hi && a.hi <= 1.0))
        return Err{bad_content(key, "(bar position {}) action {} runs from lo = {} to hi = {}, not a stretch of [0, 1]",
                               sb.bar, k, a.lo, a.hi)};
      for (size_t j = 0; j < a.c.size(); ++j)
        if (!(std::abs(a.c[j]) <= kLargestSpanCoefficient))
          return Err{bad_content(key, "(bar position {}) action {} has c[{}] = {}, which is not finite or beyond {}",
                                 sb.bar, k, j, a.c[j], kLargestSpanCoefficient)};
      if (a.flow) {
        // A tendon force flow: over the whole bar, along the bar's length,
        // of values a run reaches.
        const vlx_model::ForceFlow& f = *a.flow;
        const double length = c.bar_forces[sb.bar].length;
        if (!(a.lo == 0.0 && a.hi == 1.0))
          return Err{bad_content(key, "(bar position {}) action {} is a force flow from lo = {} to hi = {}, not over the "
                                      "whole bar", sb.bar, k, a.lo, a.hi)};
        if (!(std::abs(f.length - length) <= 1e-9 * length))
          return Err{bad_content(key, "(bar position {}) action {} is a force flow along {} m, but the bar is {} m long",
                                 sb.bar, k, f.length, length)};
        bool sized = true;
        for (const double v : {f.force, f.f_origin, f.f_extremity, f.e_origin, f.e_extremity, f.e_largest})
          sized = sized && std::abs(v) <= kLargestSpanCoefficient;
        for (const auto& pc : f.pieces)
          for (size_t j = 0; j < pc.f.size(); ++j)
            sized = sized && std::abs(pc.f[j]) <= kLargestSpanCoefficient &&
                    std::abs(pc.m[j]) <= kLargestSpanCoefficient && std::abs(pc.r[j]) <= kLargestSpanCoefficient;
        if (!sized)
          return Err{bad_content(key, "(bar position {}) action {} is a force flow with a value that is not finite or "
                                      "beyond {}", sb.bar, k, kLargestSpanCoefficient)};
        const bool bedded = sb.bar < model.bars.size() &&
                            (model.bars[sb.bar].soil.has_value() || !model.bars[sb.bar].soil_zones.empty());
        if (bedded && (a.kind != statics::SpanAction::Kind::Flow || vlx_elements::flow_carries_force(f)))
          return Err{bad_content(key, "(bar position {}) action {} is a tendon force flow carrying the force itself on "
                                      "bar {}, which lies on a soil bed: there a run draws that force as pieces of "
                                      "load and keeps as a flow only the couple of its change",
                                 sb.bar, k, model.bars[sb.bar].id)};
      }
    }
  }
  return Unit{};
}

}  // namespace

bool carries_support(const vlx_model::Model& model, int64_t node) {
  for (const auto& sp : model.supports)
    if (sp.node == node) return true;
  return false;
}

Status<AnalysisError> check_active_supports(const vlx_model::Model& model, const PhasingSnapshot& snap) {
  std::set<int64_t> supported;
  for (const auto& sp : model.supports) supported.insert(sp.node);
  for (const auto& [node, sp] : snap.support_overrides) supported.insert(node);
  for (int64_t node : snap.active_supports)
    if (!supported.contains(node))
      return Err{bad_content("active_supports", "names node {}, which carries no support in the model", node)};
  return Unit{};
}

Status<PhasingError> check_snapshot_content(const PhasingCtx& ctx, const PhasingSnapshot& snap) {
  const vlx_model::Model& model = ctx.model();
  const vlx_model::Index& index = ctx.index();
  for (const auto& [key, v] : {std::pair{"t0_start", snap.t0_start}, {"date", snap.date}, {"shr_prev", snap.shr_prev}})
    if (!std::isfinite(v)) return Err{bad_content(key, "= {} is not finite", v)};
  if (snap.date < snap.t0_start)
    return Err{bad_content("date", "= {} is before the clock start t0_start = {}", snap.date, snap.t0_start)};
  for (int64_t bar : snap.active_bars)
    if (!index.bars.contains(bar)) return Err{bad_content("active_bars", "names bar {}, which the model does not hold", bar)};
  for (const auto& [node, sp] : snap.support_overrides)
    if (!index.nodes.contains(node))
      return Err{bad_content("support_overrides", "names node {}, which the model does not hold", node)};
  if (auto r = check_active_supports(model, snap); !r) return Err{std::move(r).error()};
  for (const auto& [bar, t0] : snap.bar_t0) {
    if (!index.bars.contains(bar)) return Err{bad_content("bar_t0", "names bar {}, which the model does not hold", bar)};
    if (!std::isfinite(t0)) return Err{bad_content("bar_t0", "gives bar {} the activation date {}", bar, t0)};
    // A bar is activated on the clock: its creep reads its age from that date.
    if (t0 < snap.t0_start)
      return Err{bad_content("bar_t0", "gives bar {} the activation date {}, before the clock start t0_start = {}",
                             bar, t0, snap.t0_start)};
    if (snap.date < t0)
      return Err{bad_content("date", "= {} is before the activation of bar {} at {}", snap.date, bar, t0)};
  }
  for (size_t k = 0; k < snap.bar_age.size(); ++k) {
    const auto& [bar, age] = snap.bar_age[k];
    // The ages ride on the bar clocks (key "age" of a bar_t0 record).
    if (k > 0 && !(snap.bar_age[k - 1].first < bar)) return Err{bad_content("bar_t0", "ages are not ascending by bar id")};
    if (!std::isfinite(age) || age < 0.0)
      return Err{bad_content("bar_t0", "gives bar {} the age {} (a finite number of days >= 0)", bar, age)};
    if (!std::binary_search(snap.bar_t0.begin(), snap.bar_t0.end(), std::pair<int64_t, double>{bar, 0.0},
                            [](const auto& a, const auto& b) { return a.first < b.first; }))
      return Err{bad_content("bar_t0", "gives an age to bar {}, which it does not activate", bar)};
  }
  for (size_t k = 0; k < snap.live_tendons.size(); ++k) {
    const LiveTendon& t = snap.live_tendons[k];
    if (!index.bars.contains(t.tendon.bar))
      return Err{bad_content("live_tendons", "[{}] lies on bar {}, which the model does not hold", k, t.tendon.bar)};
    const auto& l = t.losses;
    const std::pair<const char*, double> values[] = {
        {"force", t.tendon.force}, {"e_start", t.tendon.e_start}, {"e_mid", t.tendon.e_mid}, {"e_end", t.tendon.e_end},
        {"t0", t.t0}, {"manual_loss_credit", t.manual_loss_credit}, {"p0", l.p0}, {"mu", l.mu}, {"alpha", l.alpha},
        {"k", l.k}, {"s", l.s}, {"delta", l.delta}, {"ep", l.ep}, {"ap", l.ap}, {"sigma_pi", l.sigma_pi},
        {"fpk", l.fpk}};
    for (const auto& [name, v] : values)
      if (!std::isfinite(v)) return Err{bad_content("live_tendons", "[{}].{} = {} is not finite", k, name, v)};
    if (auto fault = t.tendon.points_fault()) return Err{bad_content("live_tendons", "[{}]: {}", k, *fault)};
    if (snap.date < t.t0)
      return Err{bad_content("live_tendons", "[{}] is tensioned at {}, after the snapshot date {}", k, t.t0, snap.date)};
    // The direction a tendon was built with is a unit one.
    if (!(std::abs(std::hypot(t.tendon.dir_y, t.tendon.dir_z) - 1.0) <= 1e-12))
      return Err{bad_content("live_tendons", "[{}].direction = ({}, {}) is not a unit direction in the bar's local y-z "
                             "plane", k, t.tendon.dir_y, t.tendon.dir_z)};
    if (auto fault = t.tendon.direction_fault(ctx.model().option))
      return Err{bad_content("live_tendons", "[{}]: {}", k, *fault)};
    if (l.ap < 0.0) return Err{bad_content("live_tendons", "[{}].ap = {} is negative (a steel area)", k, l.ap)};
    // What tensioning refuses cannot come back through a save point.
    const std::pair<const char*, double> non_negative[] = {
        {"manual_loss_credit", t.manual_loss_credit}, {"sigma_pi", l.sigma_pi}, {"delta", l.delta}, {"ep", l.ep},
        {"s", l.s}, {"mu", l.mu}, {"k", l.k}, {"alpha", l.alpha}, {"fpk", l.fpk}};
    for (const auto& [name, v] : non_negative)
      if (v < 0.0) return Err{bad_content("live_tendons", "[{}].{} = {} is negative", k, name, v)};
    if (l.delta > 0.0 && !(l.ep > 0.0))
      return Err{bad_content("live_tendons", "[{}].ep = {} is not a positive steel modulus for its draw-in delta = {}",
                             k, l.ep, l.delta)};
    if (l.tendon_length) {
      const double lt = *l.tendon_length;
      if (!(std::isfinite(lt) && lt > 0.0))
        return Err{bad_content("live_tendons", "[{}].tendon_length = {} is not a positive length", k, lt)};
      if (l.s > lt)
        return Err{bad_content("live_tendons", "[{}].s = {} lies beyond the end of the tendon (tendon_length = {})",
                               k, l.s, lt)};
    }
    if (!(t.tendon.force > 0.0))
      return Err{bad_content("live_tendons", "[{}].force = {} is not a positive prestress", k, t.tendon.force)};
    // A force profile runs over the whole bar, knot after knot, and leaves
    // the tendon prestress everywhere; a strand has one only from the losses
    // read along it, never the profile of a tensioning.
    for (const auto& [name, pr, base] : {std::tuple{"profile", &t.profile, t.tendon.force},
                                         std::tuple{"tensioned_profile", &t.tensioned, l.sigma_pi * l.ap}}) {
      if (pr->empty()) continue;
      if (l.pretension && pr == &t.tensioned)
        return Err{bad_content("live_tendons", "[{}].{} is given on a pretensioned strand (its bond sets its "
                                               "force along the bar)",
                               k, name)};
      if (pr->size() < 2 || pr->front()[0] != 0.0 || pr->back()[0] != 1.0)
        return Err{bad_content("live_tendons", "[{}].{} does not run from xi = 0 to xi = 1", k, name)};
      for (size_t j = 0; j < pr->size(); ++j) {
        const auto& knot = (*pr)[j];
        if (!std::isfinite(knot[1]) || (j > 0 && !(knot[0] > (*pr)[j - 1][0])))
          return Err{bad_content("live_tendons", "[{}].{}[{}] = ({}, {}) is not finite or not after the knot before it",
                                 k, name, j, knot[0], knot[1])};
        if (!(base + knot[1] > 0.0))
          return Err{bad_content("live_tendons", "[{}].{}[{}] leaves the tendon no prestress at xi = {}", k, name, j,
                                 knot[0])};
      }
    }
    // Where the bar lies along a tendon over several bars: a post-tensioned
    // tendon's, or a strand's without free ends (along the chain of its
    // pieces), its two ends apart and the bar holding part of the tendon
    // (an end bar runs past the anchor inside it).
    if (t.along) {
      const auto [u0, u1] = *t.along;
      const double lt = l.tendon_length.value_or(0.0);
      const bool free_end = l.pretension && (l.pretension->origin_transfer || l.pretension->extremity_transfer);
      if (free_end || !std::isfinite(u0) || !std::isfinite(u1) || !(u0 != u1) || !(std::max(u0, u1) > 0.0) ||
          !(std::min(u0, u1) < lt))
        return Err{bad_content("live_tendons",
                               "[{}].along = ({}, {}) does not place its bar on a post-tensioned tendon of length {}",
                               k, u0, u1, lt)};
      // Its two ends lie its bar's length apart along the tendon: the
      // places its losses are read at run from one to the other.
      const double length = ctx.bar_length()[*vlx_model::lookup(index.bars, t.tendon.bar)];
      if (!(std::abs(std::abs(u1 - u0) - length) <= 1e-9 * std::max({length, std::abs(u0), std::abs(u1)})))
        return Err{bad_content("live_tendons", "[{}].along = ({}, {}) does not span its bar, {} long", k, u0, u1,
                               length)};
    }
    // A strand's bond: what tensioning refuses.
    if (l.pretension)
      if (auto fault = bond_profile_fault(*l.pretension,
                                          ctx.bar_length()[*vlx_model::lookup(index.bars, t.tendon.bar)]))
        return Err{bad_content("live_tendons", "[{}]: {}", k, *fault)};
    if (l.fpk > 0.0 && l.sigma_pi > l.fpk)
      return Err{bad_content("live_tendons", "[{}].sigma_pi = {} is above the steel's strength fpk = {}", k,
                             l.sigma_pi, l.fpk)};
    // A tendon outside the loss chain keeps the force it was tensioned at,
    // never above its jacking force; a loss-tracked one may gain from later
    // loads, but never beyond what its steel carries.
    const bool tracked = l.ap > 0.0 && l.ep > 0.0;
    if (!tracked && l.p0 > 0.0 && t.tendon.force > l.p0)
      return Err{bad_content("live_tendons", "[{}].force = {} is above its jacking force p0 = {}", k, t.tendon.force,
                             l.p0)};
    if (l.ap > 0.0 && l.fpk > 0.0 && t.tendon.force > l.fpk * l.ap)
      return Err{bad_content("live_tendons", "[{}].force = {} is above what its steel carries, fpk * ap = {}", k,
                             t.tendon.force, l.fpk * l.ap)};
    // A relaxation class acts through the steel's area, strength and
    // initial stress (tensioning gives a tracked tendon its stress).
    if (l.relaxation)
      for (const auto& [name, v] : {std::pair{"ap", l.ap}, {"fpk", l.fpk}, {"sigma_pi", l.sigma_pi}})
        if (!(v > 0.0))
          return Err{bad_content("live_tendons", "[{}].{} = {} is not positive, but the tendon's relaxation class "
                                                 "needs it",
                                 k, name, v)};
    // The elastic-shortening and deferred losses of its modulus act through
    // its area too.
    if (l.ep > 0.0 && !(l.ap > 0.0))
      return Err{bad_content("live_tendons", "[{}].ap = {} is not positive, but the tendon's steel modulus ep = {} "
                                             "needs it",
                             k, l.ap, l.ep)};
    // The credit is deferred loss already taken from the tendon: never more
    // than it was jacked to.
    const double jacked = l.p0 > 0.0 ? l.p0 : std::max(l.sigma_pi * l.ap, 0.0);
    if (t.manual_loss_credit > jacked)
      return Err{bad_content("live_tendons",
                             "[{}].manual_loss_credit = {} is more than its jacking force {} (the credit is deferred "
                             "loss already taken from the tendon)",
                             k, t.manual_loss_credit, jacked)};
  }
  for (int64_t bar : snap.active_bars) {
    const auto it = std::lower_bound(snap.bar_t0.begin(), snap.bar_t0.end(), bar,
                                     [](const auto& e, int64_t id) { return e.first < id; });
    if (it == snap.bar_t0.end() || it->first != bar)
      return Err{bad_content("bar_t0", "has no activation date for the active bar {}", bar)};
  }
  {
    // The clock's shrinkage is the law's, between the clock start and the date.
    const double a = ctx.law().shrinkage(snap.t0_start), b = ctx.law().shrinkage(snap.date);
    const double lo = std::min(a, b), hi = std::max(a, b);
    if (!(snap.shr_prev >= lo && snap.shr_prev <= hi))
      return Err{bad_content("shr_prev", "= {} is not a shrinkage the concrete law reaches between t0_start = {} "
                                         "({}) and date = {} ({})",
                             snap.shr_prev, snap.t0_start, a, snap.date, b)};
  }
  for (const auto& h : snap.hinges)
    if (!index.bars.contains(h.bar)) return Err{bad_content("hinges", "name bar {}, which the model does not hold", h.bar)};
  for (const auto& p : snap.placements) {
    if (!index.nodes.contains(p.node))
      return Err{bad_content("placements", "name node {}, which the model does not hold", p.node)};
    if (!all_finite(p.offset.data(), 6)) return Err{bad_content("placements", "give node {} a non-finite offset", p.node)};
  }
  if (auto d = non_finite_in(snap.acc)) return Err{bad_content("acc", "holds {}", *d)};
  for (size_t i = 0; i < snap.etats.size(); ++i)
    if (auto d = non_finite_in(snap.etats[i].second)) return Err{bad_content("etats", "[{}] holds {}", i, *d)};
  for (const auto& [key, c] : {std::pair<const char*, const statics::CaseResult*>{"ledger_g", &snap.ledger_g},
                               {"ledger_po", &snap.ledger_po},
                               {"ledger_dp", &snap.ledger_dp}})
    if (auto d = non_finite_in(*c)) return Err{bad_content(key, "holds {}", *d)};
  // The bar records and span actions of every state, as a run writes them.
  std::vector<std::pair<std::string, const statics::CaseResult*>> states{{"acc", &snap.acc}};
  for (size_t i = 0; i < snap.etats.size(); ++i)
    states.emplace_back(vlx_text::format("etats[{}]", i), &snap.etats[i].second);
  states.emplace_back("ledger_g", &snap.ledger_g);
  states.emplace_back("ledger_po", &snap.ledger_po);
  states.emplace_back("ledger_dp", &snap.ledger_dp);
  auto sections = section_constants(ctx, snap);
  if (!sections) return Err{std::move(sections).error()};
  const statics::CaseResult zero = ctx.zero_increment();
  std::vector<double> chords;
  chords.reserve(model.bars.size());
  for (const auto& b : model.bars)
    chords.push_back(vlx_model::chord_length(model.nodes[*vlx_model::lookup(ctx.index().nodes, b.n1)].pos,
                                             model.nodes[*vlx_model::lookup(ctx.index().nodes, b.n2)].pos));
  for (const auto& [name, c] : states) {
    if (auto r = check_bar_records(name, *c, zero, chords, *sections); !r) return r;
    if (auto r = check_span_actions(name, *c, model); !r) return r;
  }
  return Unit{};
}

Result<SwappedModel, PhasingError> model_with_sections(const PhasingCtx& ctx,
                                                       const std::map<int64_t, int64_t>& sections) {
  vlx_model::Model model = ctx.model();
  model.load_cases.clear();
  for (auto& b : model.bars)
    if (auto it = sections.find(b.id); it != sections.end()) b.section = it->second;
  auto index = vlx_model::build_index(model);
  if (!index) return Err{AnalysisError(std::move(index).error())};
  const vlx_assembly::NodeRotations rotations = vlx_assembly::node_rotations(model, index.value());
  auto kin = vlx_assembly::bar_kinematics(model, index.value(), rotations);
  if (!kin) return Err{AnalysisError(std::move(kin).error())};
  return SwappedModel{std::move(model), std::move(kin).value()};
}


}  // namespace vlx_analysis::phasing
