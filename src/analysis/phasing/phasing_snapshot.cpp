// Save points: the capture of a state, its checked restoration, the Sauver
// arm and the resumed run.
#include "analysis/phasing/phasing_snapshot.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "analysis/phasing/cable_refusal.hpp"
#include "analysis/statics/case_span_actions.hpp"
#include "analysis/phasing/phasage_run.hpp"
#include "analysis/phasing/regime.hpp"
#include "analysis/phasing/snapshot_balance.hpp"
#include "analysis/phasing/snapshot_content.hpp"
#include "assembly/bar_kinematics.hpp"
#include "assembly/node_rotations.hpp"
#include "model/validate.hpp"
#include "analysis/tangent/fingerprint.hpp"
#include "assembly/assembly_error.hpp"
#include "text/format.hpp"

namespace vlx_analysis::phasing {

using vlx_base::Err;
using vlx_base::Result;
using vlx_base::Status;
using vlx_base::Unit;

namespace {

// Every case a state records: the accumulated one, the three ledgers and the etats.
std::vector<statics::CaseResult*> recorded_cases(PhasingState& s) {
  // The pointers lead into s itself, so the functions below repair the cases in place through
  // them. They stay valid only while s.etats is not resized. A case added to the state belongs in
  // this list, or the repairs pass it by.
  std::vector<statics::CaseResult*> cases{&s.acc, &s.ledgers.ledger_g, &s.ledgers.ledger_po, &s.ledgers.ledger_dp};
  for (auto& e : s.etats) cases.push_back(&e.second);
  return cases;
}

// A span entry read from a text holds actions only.
bool without_bar_data(const statics::SpanBar& b) {
  // All rigidities zero, no variation and no bed together mark an entry as unfilled. A single
  // nonzero value is enough to leave the entry as it stands.
  return b.e == 0.0 && b.g == 0.0 && b.ea == 0.0 && b.gj == 0.0 && !b.varying && b.bed.empty();
}

// Gives the span entries read from a text the bar data of the model under the
// state's section rebindings.  A bar whose section changed during the run may
// have been loaded on another section: it is read at its ends.
Status<PhasingError> fill_span_bar_data(const PhasingCtx& ctx, PhasingState& s) {
  const std::vector<statics::CaseResult*> cases = recorded_cases(s);
  // This first pass only looks for an unfilled entry, so a state whose entries are complete
  // returns without building the swapped model.
  bool any = false;
  for (const statics::CaseResult* c : cases)
    for (const auto& sb : c->spans.bars) any = any || without_bar_data(sb);
  if (!any) return Unit{};
  auto swapped_model = model_with_sections(ctx, s.section_overrides);
  if (!swapped_model) return Err{std::move(swapped_model).error()};
  const vlx_model::Model& model = swapped_model->model;
  const auto* kin = &swapped_model->kin;
  // The bars come from the record of swaps and not from the current overrides, so a bar counts as
  // changed whatever section it is on now.
  std::set<int64_t> swapped;
  for (const auto& st : s.section_stages) swapped.insert(st.bar);
  for (statics::CaseResult* c : cases)
    for (auto& sb : c->spans.bars) {
      // sb.bar is a position in the model's bar list, not a bar id; the bound keeps it within kin
      // before it is used as an index.
      if (!without_bar_data(sb) || sb.bar >= kin->size()) continue;
      // The actions are taken out first because the next assignment replaces the whole entry and
      // would lose them.
      auto actions = std::move(sb.actions);
      sb = statics::span_bar_data(model, (*kin)[sb.bar], sb.bar);
      sb.actions = std::move(actions);
      if (swapped.contains(model.bars[sb.bar].id)) {
        // ends_only is kept sorted and without repeats, which the binary search relies on: with
        // {2, 5}, bar 4 is inserted before 5 and a second 5 is not added.
        auto it = std::lower_bound(c->ends_only.begin(), c->ends_only.end(), sb.bar);
        if (it == c->ends_only.end() || *it != sb.bar) c->ends_only.insert(it, sb.bar);
      }
    }
  return Unit{};
}

// Gives the bar records read from a text without their axial rigidity the
// model's, for bars still on the section their other rigidities show: the
// same product the solver writes, so later increments add up along the bar.
Status<PhasingError> fill_axial_rigidity(const PhasingCtx& ctx, PhasingState& s) {
  const std::vector<statics::CaseResult*> cases = recorded_cases(s);
  bool any = false;
  // A zero axial rigidity stands for a missing one. As for the spans, the swapped model is built
  // only if some record lacks it.
  for (const statics::CaseResult* c : cases)
    for (size_t b = 0; b < c->bar_forces.size(); ++b) any = any || c->bar_forces.constants(b).ea == 0.0;
  if (!any) return Unit{};
  auto swapped_model = model_with_sections(ctx, s.section_overrides);
  if (!swapped_model) return Err{std::move(swapped_model).error()};
  const auto* kin = &swapped_model->kin;
  for (statics::CaseResult* c : cases)
    for (size_t b = 0; b < c->bar_forces.size() && b < kin->size(); ++b) {
      statics::BarConstants k = c->bar_forces.constants(b);
      const auto& bar = (*kin)[b];
      // A rigidity already present is kept. The exact comparison works because both sides are the
      // same product: with e = 2 and iy = 3 a record with eiy = 6 matches, provided eiz does too,
      // while one with eiy = 5 belongs to another section and keeps its zero.
      if (k.ea != 0.0 || !(k.eiy == bar.e * bar.iy && k.eiz == bar.e * bar.iz)) continue;
      k.ea = bar.e * bar.area;
      // k is a local copy, so the record changes only through this call.
      c->bar_forces.set_constants(b, k);
    }
  return Unit{};
}

}  // namespace

// The hash is taken over the law's printed text, so two laws that print alike count as one. A
// change to that printed form changes the fingerprint, and save points taken before it are then
// refused.
uint64_t concrete_fingerprint(const vlx_model::creep::TimeDependentConcrete& law) {
  return tangent::fnv1a64(vlx_model::creep::printed(law));
}

// Copies the state field by field, flattening the keyed containers into lists. from_snapshot
// demands strictly ascending keys for several of these lists, so the containers must iterate in
// key order. A field added to the state needs a line here and one in from_snapshot, or it resumes
// at its default. The tendon calls still open are not known here; note_open_calls adds them
// afterwards.
PhasingSnapshot PhasingState::to_snapshot(const PhasingCtx& ctx, const std::string& label) const {
  PhasingSnapshot s;
  s.label = label;
  // The two fingerprints tie the save point to its model and law; resume compares both before it
  // reads anything else.
  s.model_fingerprint = tangent::model_fingerprint(ctx.model());
  s.concrete_fingerprint = concrete_fingerprint(ctx.law());
  s.t0_start = ctx.t0_start();
  s.date = date;
  s.shr_prev = shr_prev;
  s.active_bars.assign(active_bars.begin(), active_bars.end());
  s.active_supports.assign(active_supports.begin(), active_supports.end());
  s.bar_t0.assign(bar_t0.begin(), bar_t0.end());
  s.bar_age.assign(bar_age.begin(), bar_age.end());
  s.live_tendons = live_tendons;
  s.hinges = hinge_ledger();
  s.acc = acc;
  s.etats = etats;
  s.support_overrides.assign(support_overrides.begin(), support_overrides.end());
  s.ledger_g = ledgers.ledger_g;
  s.ledger_po = ledgers.ledger_po;
  s.ledger_dp = ledgers.ledger_dp;
  s.ledger_invalidated_by = ledgers.ledger_invalidated_by;
  // The key is dropped because the record carries its node, from which from_snapshot rebuilds the
  // key.
  for (const auto& [node, rec] : placements) s.placements.push_back(rec);
  s.section_overrides.assign(section_overrides.begin(), section_overrides.end());
  s.section_stages = section_stages;
  s.active_cables.assign(active_cables.begin(), active_cables.end());
  return s;
}

namespace {

// The lengths of one state against the model's layout.
Status<AnalysisError> check_layout(const statics::CaseResult& c, const std::string& name, size_t nodes, size_t bars) {
  // Displacements and reactions hold six components per node, so a model of 10 nodes needs 60 of
  // each, while bar_forces holds one record per bar.
  const size_t n6 = 6 * nodes;
  if (c.u_full.size() != n6) return Err{AnalysisError::snapshot_layout_mismatch(name + ".u_full", c.u_full.size(), n6)};
  if (c.reactions.size() != n6)
    return Err{AnalysisError::snapshot_layout_mismatch(name + ".reactions", c.reactions.size(), n6)};
  if (c.bar_forces.size() != bars)
    return Err{AnalysisError::snapshot_layout_mismatch(name + ".bar_forces", c.bar_forces.size(), bars)};
  return Unit{};
}

template <class T, class Key>
bool strictly_ascending(const std::vector<T>& v, Key key) {
  // Empty and one-element lists pass. Equal neighbours fail, so 1, 2, 2 is refused and a key can
  // occur only once.
  for (size_t i = 1; i < v.size(); ++i)
    if (!(key(v[i - 1]) < key(v[i]))) return false;
  return true;
}

// Gives every bar record the length of the bar's flexible part in the model:
// a text written before values along a bar with rigid end offsets were read
// over that part holds the node-to-node length.
void fit_bar_lengths(const PhasingCtx& ctx, PhasingState& s) {
  const std::vector<double>& lengths = ctx.bar_length();
  for (statics::CaseResult* c : recorded_cases(s))
    for (size_t b = 0; b < c->bar_forces.size() && b < lengths.size(); ++b)
      if (c->bar_forces.length(b) != lengths[b]) {
        // Only the length is replaced; the rigidities pass through the copy unchanged.
        statics::BarConstants k = c->bar_forces.constants(b);
        k.length = lengths[b];
        c->bar_forces.set_constants(b, k);
      }
}

// The bar records of state `name`, of the model's length, against the
// model's bars in model order.
Status<AnalysisError> check_bar_order(const vlx_model::Model& model, const std::string& name,
                                      const statics::CaseResult& c) {
  // Matching counts are not enough: with two bars exchanged every length is right, yet each bar
  // would take the other's forces. The first mismatch is reported with its position.
  for (size_t i = 0; i < c.bar_forces.size() && i < model.bars.size(); ++i)
    if (c.bar_forces[i].bar != model.bars[i].id)
      return Err{AnalysisError::unsupported(vlx_text::format(
          "phasing snapshot: {}.bar_forces[{}] is bar {} but the model's bar at that position is {} — the "
          "snapshot's bar order does not match the model",
          name, i, c.bar_forces[i].bar, model.bars[i].id))};
  return Unit{};
}

}  // namespace

// The layout has to be checked first, because the order check compares only the positions both
// lists have and would accept a list that is too short.
Status<AnalysisError> check_state_fits_model(const vlx_model::Model& model, const statics::CaseResult& acc) {
  if (auto r = check_layout(acc, "acc", model.nodes.size(), model.bars.size()); !r) return r;
  return check_bar_order(model, "acc", acc);
}

// Works in three stages: the snapshot is checked against the model, copied into a new state, then
// completed and checked again as numbers. The snapshot itself is not changed, and a failure at any
// stage returns an error and no partial state.
Result<PhasingState, PhasingError> PhasingState::from_snapshot(const PhasingCtx& ctx, const PhasingSnapshot& snap) {
  const vlx_model::Model& model = ctx.model();
  const size_t nodes = model.nodes.size(), bars = model.bars.size();
  // 1. Layouts: acc, every etat, the three ledgers.
  if (auto r = check_layout(snap.acc, "acc", nodes, bars); !r) return Err{std::move(r).error()};
  for (size_t i = 0; i < snap.etats.size(); ++i)
    if (auto r = check_layout(snap.etats[i].second, vlx_text::format("etats[{}]", i), nodes, bars); !r)
      return Err{std::move(r).error()};
  if (auto r = check_layout(snap.ledger_g, "ledger_g", nodes, bars); !r) return Err{std::move(r).error()};
  if (auto r = check_layout(snap.ledger_po, "ledger_po", nodes, bars); !r) return Err{std::move(r).error()};
  if (auto r = check_layout(snap.ledger_dp, "ledger_dp", nodes, bars); !r) return Err{std::move(r).error()};
  // 2. Bar order of acc, then of every etat and ledger: a state is read by
  // bar position, a result by bar id.
  if (auto r = check_state_fits_model(model, snap.acc); !r) return Err{std::move(r).error()};
  for (size_t i = 0; i < snap.etats.size(); ++i)
    if (auto r = check_bar_order(model, vlx_text::format("etats[{}]", i), snap.etats[i].second); !r)
      return Err{std::move(r).error()};
  for (const auto& [name, c] : {std::pair<const char*, const statics::CaseResult*>{"ledger_g", &snap.ledger_g},
                                {"ledger_po", &snap.ledger_po},
                                {"ledger_dp", &snap.ledger_dp}})
    if (auto r = check_bar_order(model, name, *c); !r) return Err{std::move(r).error()};
  // 3. Keyed orders.
  if (!strictly_ascending(snap.hinges, [](const PhaseHinge& h) { return std::pair(h.bar, h.end); }))
    return Err{AnalysisError::unsupported(
        "phasing snapshot: hinges is not strictly ascending by (bar, end) — the canonical ledger form is violated")};
  // A repeated node would otherwise vanish without notice, since the emplace further down keeps
  // the first record of a key.
  if (!strictly_ascending(snap.placements, [](const PlacementRecord& p) { return p.node; }))
    return Err{AnalysisError::unsupported(
        "phasing snapshot: placements is not strictly ascending by node — the canonical ledger form is violated")};
  if (!strictly_ascending(snap.section_overrides, [](const auto& p) { return p.first; }))
    return Err{AnalysisError::unsupported(
        "phasing snapshot: section_overrides is not strictly ascending by bar id — the canonical form is violated")};
  // 4-5. Section rebindings and stages resolve against the model.
  const vlx_model::Index& index = ctx.index();
  // The set answers the membership test for the overrides and later becomes the state's active
  // bars.
  const std::set<int64_t> active(snap.active_bars.begin(), snap.active_bars.end());
  for (const auto& [bar, section] : snap.section_overrides)
    if (!index.bars.contains(bar) || !active.contains(bar) || !index.sections.contains(section))
      return Err{AnalysisError::unsupported(vlx_text::format(
          "phasing snapshot: section override (bar {} -> section {}) does not resolve against the model's ACTIVE "
          "bars / section pool — the snapshot is corrupted or belongs to another model",
          bar, section))};
  // A stage records a past swap, so its bar only has to exist in the model; unlike an override, it
  // is not required to be active.
  for (const auto& st : snap.section_stages)
    if (!index.bars.contains(st.bar) || !index.sections.contains(st.old_section) ||
        !index.sections.contains(st.new_section))
      return Err{AnalysisError::unsupported(vlx_text::format(
          "phasing snapshot: section stage record (bar {}, {} -> {}) does not resolve against the model's bar / "
          "section pool",
          st.bar, st.old_section, st.new_section))};
  // 6. Active cables.
  if (!strictly_ascending(snap.active_cables, [](const auto& p) { return p.first; }))
    return Err{AnalysisError::unsupported(
        "phasing snapshot: active_cables is not strictly ascending by cable id — the canonical form is violated")};
  for (const auto& [cable, l0] : snap.active_cables) {
    if (!ctx.cable_pos().contains(cable))
      return Err{AnalysisError::unsupported(vlx_text::format(
          "phasing snapshot: active cable {} does not resolve against the model's cable pool — the snapshot is "
          "corrupted or belongs to another model",
          cable))};
    // Both tests are needed: infinity is greater than zero and is stopped only by isfinite, while
    // zero and negative lengths are finite and are stopped by the second.
    if (!std::isfinite(l0) || !(l0 > 0.0))
      return Err{AnalysisError::unsupported(vlx_text::format(
          "phasing snapshot: active cable {} carries unstrained length {} (must be finite and > 0)", cable, l0))};
  }

  // 7. What the snapshot names exists in the model, and its numbers can be right.
  if (auto r = check_snapshot_content(ctx, snap); !r) return Err{std::move(r).error()};

  // The regime and its stamps are not copied, as sauver refuses to save a run in which any of them
  // is not Linear.
  PhasingState s;
  s.acc = snap.acc;
  s.etats = snap.etats;
  s.ledgers.ledger_g = snap.ledger_g;
  s.ledgers.ledger_po = snap.ledger_po;
  s.ledgers.ledger_dp = snap.ledger_dp;
  s.ledgers.ledger_invalidated_by = snap.ledger_invalidated_by;
  s.date = snap.date;
  s.shr_prev = snap.shr_prev;
  s.active_bars = active;
  s.active_supports.insert(snap.active_supports.begin(), snap.active_supports.end());
  for (const auto& [bar, t0] : snap.bar_t0) s.bar_t0.emplace(bar, t0);
  for (const auto& [bar, age] : snap.bar_age) s.bar_age.emplace(bar, age);
  s.live_tendons = snap.live_tendons;
  for (const auto& [node, sup] : snap.support_overrides) s.support_overrides.emplace(node, sup);
  for (const auto& [bar, section] : snap.section_overrides) s.section_overrides.emplace(bar, section);
  s.section_stages = snap.section_stages;
  // Bar and end form the key and the three flags the entry, the reverse of the flat list written
  // by to_snapshot.
  for (const auto& h : snap.hinges) s.hinges.emplace(std::pair(h.bar, h.end), HingeEntry{h.ry, h.rz, h.closed});
  for (const auto& p : snap.placements) s.placements.emplace(p.node, p);
  for (const auto& [cable, l0] : snap.active_cables) s.active_cables.emplace(cable, l0);
  // This and the next call read the section overrides, and this one the section stages as well, so
  // they must follow the copies above.
  if (auto r = fill_span_bar_data(ctx, s); !r) return Err{std::move(r).error()};
  if (auto r = fill_axial_rigidity(ctx, s); !r) return Err{std::move(r).error()};
  // Comes before the checks below, so that they see the records with the model's lengths and not
  // with those the text held.
  fit_bar_lengths(ctx, s);
  // 8. Its numbers hold together as a run writes them.
  if (auto r = check_ledger_sum(model, s.acc, s.ledgers.ledger_g, s.ledgers.ledger_po, s.ledgers.ledger_dp); !r)
    return Err{std::move(r).error()};
  // The list points into s, so s must keep its etats in place until the loop is done. The names
  // tell the reader of an error which state fails to balance.
  std::vector<std::pair<std::string, const statics::CaseResult*>> states{{"acc", &s.acc}};
  for (size_t i = 0; i < s.etats.size(); ++i)
    states.emplace_back(vlx_text::format("etats[{}]", i), &s.etats[i].second);
  states.emplace_back("ledger_g", &s.ledgers.ledger_g);
  states.emplace_back("ledger_po", &s.ledgers.ledger_po);
  states.emplace_back("ledger_dp", &s.ledgers.ledger_dp);
  for (const auto& [name, c] : states)
    if (auto r = check_bar_balance(model, name, *c); !r) return Err{std::move(r).error()};
  return s;
}

// A save point is taken only from a one-shot creep kernel and a run that has been linear
// throughout. All refusals come before the snapshot is stored, so a refused event leaves the list
// of save points as it was.
Status<PhasingError> PhasageRun::sauver(const events::Sauver& e) {
  if (ctx_.kernel().kind != CreepKernel::Kind::OneShot)
    return Err{PhasingError::hereditary_snapshot(kernel_word(ctx_.kernel().kind))};
  auto gnl = [&](std::string reason) { return Err{PhasingError::regime(regime_sauver(e.label, reason))}; };
  if (state_.regime != AnalysisRegime::Linear)
    return gnl(vlx_text::format("regime {} active", regime_word(state_.regime)));
  // The current regime is not enough: a run that solved a nonlinear increment and then went back
  // to Linear still carries that increment's stamp and is refused.
  for (const auto& [kind, regime] : state_.regime_stamps)
    if (regime != AnalysisRegime::Linear)
      return gnl(vlx_text::format("a {}-regime increment was solved ({})", regime_word(regime), kind));
  // The newest save point is always last, which note_open_calls relies on. A label used twice adds
  // a second entry and does not replace the first.
  snapshots_.emplace_back(e.label, state_.to_snapshot(ctx_, e.label));
  return Unit{};
}

// The fingerprints are compared first, so a wrong model or law is reported as such and not as a
// layout or content error from deeper down.
Result<PhasageRun, PhasingError> PhasageRun::resume(const vlx_model::Model& model,
                                                    const vlx_model::creep::TimeDependentConcrete& law,
                                                    const PhasingSnapshot& snapshot) {
  const uint64_t fp = tangent::model_fingerprint(model);
  if (fp != snapshot.model_fingerprint)
    return Err{AnalysisError::model_fingerprint_mismatch(snapshot.model_fingerprint, fp)};
  const uint64_t cf = concrete_fingerprint(law);
  if (cf != snapshot.concrete_fingerprint)
    return Err{PhasingError::law_fingerprint_mismatch(snapshot.concrete_fingerprint, cf)};
  // The test is on the model's cables, not on the snapshot's active ones, so a model with cables
  // is refused here even when none was active at the save point.
  if (!model.cable_elements.empty())
    return Err{cables_refused(
        "resume_phasage",
        "continue a phasing with cables from its save point with Model.resume_phasage_cables")};
  // The start date comes from the snapshot, not from the caller, so the resumed context has the
  // same origin as the saved run.
  auto ctx = PhasingCtx::make(model, law, snapshot.t0_start);
  if (!ctx) return Err{std::move(ctx).error()};
  // The state is built while ctx still holds the context; the constructor call below moves both
  // away, so this order must stay.
  auto state = PhasingState::from_snapshot(*ctx, snapshot);
  if (!state) return Err{std::move(state).error()};
  PhasageRun run(std::move(ctx).value(), std::move(state).value());
  run.resumed_from_ = ResumeOrigin{snapshot.label, snapshot.date, fp};
  // The open calls belong to the run and not to the state, so from_snapshot does not carry them
  // and they are set here.
  run.open_tendons_ = snapshot.open_tendons;
  run.open_strand_ = snapshot.open_strand;
  return run;
}

// Adds to the latest save point the tendon calls that the plan marks as open at index i. It has to
// run before another save point is stored, as it reaches only the last one; with none stored it
// does nothing.
void PhasageRun::note_open_calls(const TendonPlan& plan, size_t i) {
  if (snapshots_.empty()) return;
  PhasingSnapshot& s = snapshots_.back().second;
  // Clearing first makes a repeated call replace the list instead of adding the same tendons
  // again.
  s.open_tendons.clear();
  for (const auto& [k, o] : plan.open_at_save)
    if (k == i) s.open_tendons.push_back(o);
  for (const auto& [k, o] : plan.open_strand_at_save)
    if (k == i) {
      s.open_strand = o;
      // The bar data of the strand, and of its first piece where there is one, is reset to an
      // empty TendonBar, so the save point does not carry it.
      s.open_strand->bar = TendonBar{};
      if (s.open_strand->first) s.open_strand->first->bar = TendonBar{};
    }
}

}  // namespace vlx_analysis::phasing
