// The cable events of a phasing run: activation at the pool length,
// re-tensioning by length or tension target, thermal length change.  Each is
// one coupled cable+frame increment about the accumulated state.
#include <algorithm>
#include <cmath>

#include "analysis/phasing/phasing_state.hpp"
#include "base/panic.hpp"
#include "cable/tension_control.hpp"
#include "model/index.hpp"
#include "text/format.hpp"

namespace vlx_analysis::phasing {

using vlx_base::Err;
using vlx_base::Status;
using vlx_base::Unit;

namespace {

// Each cable event follows one path: check the named cables, work out an unstrained length for
// each, then let apply_cable_increment solve a single coupled increment about the accumulated
// state. The lengths in active_cables change only after that solve succeeds, so a rejected order
// leaves them as they were. Activation and thermal changes are booked to ledger_g, tensioning to
// ledger_po. A tension target is first converted to a length on the displaced anchors, which can
// make the split by origin invalid.
PhasingError reject(std::string text) { return PhasingError::cable_event_rejected(CablePhaseRejectKind{std::move(text)}); }

PhasingError not_active(int64_t cable) {
  return reject(vlx_text::format(
      "cable element {} is not active at this point of the timeline \u2014 ActivateCables first (tensioning a "
      "cable does not activate it)",
      cable));
}

PhasingError bad_length(int64_t cable, double l0) {
  return reject(vlx_text::format(
      "cable element {}: the ordered/resulting unstrained length {} must be finite and > 0", cable, l0));
}

// Panics on an unknown id, so callers must first pass the ids through check_cable_event or take
// them from the active cables.
const vlx_model::CableElement& cable_record(const PhasingCtx& ctx, int64_t id) {
  auto it = ctx.cable_pos().find(id);
  if (it == ctx.cable_pos().end()) vlx_base::panic("phasing: an active cable is a model cable");
  return ctx.model().cable_elements[it->second];
}

size_t node_pos(const PhasingCtx& ctx, int64_t node) {
  auto p = vlx_model::lookup(ctx.index().nodes, node);
  if (!p) vlx_base::panic("validated: cable anchor node resolves");
  return *p;
}

// Model coordinates of the node at position p plus its accumulated
// translation.
std::array<double, 3> deformed(const PhasingCtx& ctx, const statics::CaseResult& acc, size_t p) {
  const auto& n = ctx.model().nodes[p];
  return {n.pos.x + acc.u_full[6 * p], n.pos.y + acc.u_full[6 * p + 1], n.pos.z + acc.u_full[6 * p + 2]};
}

// Whether any translation of the node at position p is not exactly zero
// (NaN counts as non-zero).
bool moves(const statics::CaseResult& c, size_t p) {
  for (size_t k = 0; k < 3; ++k)
    if (6 * p + k < c.u_full.size() && !(c.u_full[6 * p + k] == 0.0)) return true;
  return false;
}

std::vector<int64_t> ids_of(const std::vector<TensionOrder>& orders) {
  std::vector<int64_t> out;
  out.reserve(orders.size());
  for (const auto& o : orders) out.push_back(o.cable);
  return out;
}

}  // namespace

// Shared first step of the three events. It tests only the list against the model; whether a cable
// must be active or inactive is left to each event.
Status<PhasingError> PhasingState::check_cable_event(const PhasingCtx& ctx, const std::vector<int64_t>& cables) {
  if (ctx.model().cable_elements.empty())
    return Err{reject(
        "the model has no cable elements: add them with Model.add_cable_element and run the timeline with "
        "Model.solve_phasage_cables")};
  if (cables.empty()) return Err{reject("the event names no cable (empty list) \u2014 a cable event must order something")};
  for (size_t i = 0; i < cables.size(); ++i) {
    const int64_t id = cables[i];
    if (!ctx.cable_pos().contains(id))
      return Err{reject(vlx_text::format("cable element {} does not exist in the model", id))};
    for (size_t j = 0; j < i; ++j)
      if (cables[j] == id)
        return Err{reject(vlx_text::format(
            "cable element {} appears twice in one event \u2014 two simultaneous orders for one cable are ambiguous; "
            "split into ordered events",
            id))};
  }
  return Unit{};
}

Status<PhasingError> PhasingState::activate_cables(const PhasingCtx& ctx, const events::ActivateCables& e) {
  if (auto r = check_cable_event(ctx, e.cables); !r) return r;
  for (int64_t id : e.cables)
    if (active_cables.contains(id))
      return Err{reject(vlx_text::format(
          "cable element {} is already active \u2014 re-activation has no re-cast semantics (use TensionCables to "
          "change its tension/length)",
          id))};
  // Taken before any cable of this event is added, and used to test both anchors of every cable.
  const std::set<int64_t> structure = active_structure_nodes(ctx);
  std::vector<std::pair<int64_t, double>> updates;
  for (int64_t id : e.cables) {
    const auto& c = cable_record(ctx, id);
    for (int64_t node : {c.n1, c.n2})
      if (!structure.contains(node))
        return Err{reject(vlx_text::format(
            "cable element {}: anchor node {} is not part of the active structure (no active bar reaches it and it "
            "carries no active support) \u2014 the staged auto-clamp would park the cable pull in a phantom "
            "reaction; activate the carrying bar/support first",
            id, node))};
    // Activation starts from the length stored in the model, with no adjustment to the anchors'
    // present displacement.
    updates.emplace_back(id, c.l0);
  }
  // The new cables are passed apart from the active ones because active_cables does not hold them
  // until the increment has been solved.
  const auto specs = ctx.cable_specs(active_cables, e.cables, {});
  return apply_cable_increment(ctx, specs, updates, &PrestressLedgers::ledger_g, "cable-activate");
}

Status<PhasingError> PhasingState::tension_cables(const PhasingCtx& ctx, const events::TensionCables& e) {
  const std::vector<int64_t> ids = ids_of(e.orders);
  if (auto r = check_cable_event(ctx, ids); !r) return r;
  for (int64_t id : ids)
    if (!active_cables.contains(id)) return Err{not_active(id)};

  const vlx_cable::kernel::CableSolveOptions catenary{100, 1e-12, 200, 1e-13};
  std::map<int64_t, double> overrides;
  std::vector<std::pair<int64_t, double>> updates;
  // Set once any target order has read a displaced anchor with a prestress share; one such order
  // is enough to invalidate the ledgers for the whole event.
  bool reads_prestress = false;
  for (const auto& o : e.orders) {
    const double current = active_cables.at(o.cable);
    double l0 = 0.0;
    if (o.kind == TensionOrderKind::UnstrainedLength) {
      // An ordered length is used as given. It reads no anchor positions and so never sets
      // reads_prestress.
      if (!(std::isfinite(o.value) && o.value > 0.0)) return Err{bad_length(o.cable, o.value)};
      l0 = o.value;
    } else {
      const auto& c = cable_record(ctx, o.cable);
      const size_t p1 = node_pos(ctx, c.n1), p2 = node_pos(ctx, c.n2);
      // The target is met on the geometry before this increment; the movement the increment itself
      // causes is not fed back into the length.
      const auto a = deformed(ctx, acc, p1), b = deformed(ctx, acc, p2);
      const double lh = std::hypot(b[0] - a[0], b[1] - a[1]);
      const double dz = b[2] - a[2];
      const double chord = std::hypot(lh, dz);
      // Including the present length keeps the scale meaningful when the anchors nearly coincide
      // and the chord is close to 0.
      const double scale = std::max(chord, current);
      // Must precede the weightless branch, which divides by lh. With a scale of 10, a horizontal
      // span of 1e-11 or less is refused.
      if (lh <= 1e-12 * scale)
        return Err{PhasingError::coupled_cable_element(o.cable, vlx_cable::CableError::vertical_chord(lh, scale))};
      // Without weight the cable is a straight line under one tension, so a closed formula serves
      // and the chosen end makes no difference.
      if (c.w == 0.0) {
        // A horizontal target is turned into tension along the chord: lh = 3 and dz = 4 give a
        // chord of 5, so a horizontal force of 30 means t = 50.
        const double t = o.kind == TensionOrderKind::EndTension ? o.value : o.value * chord / lh;
        if (!std::isfinite(t))
          return Err{PhasingError::coupled_cable_element(o.cable, vlx_cable::CableError::non_finite("target tension"))};
        if (t <= 0.0)
          return Err{PhasingError::coupled_cable_element(o.cable, vlx_cable::CableError::non_positive_target(t))};
        // Solves l0 * (1 + t / ea) = chord. A chord of 10, ea = 1000 and t = 250 give l0 = 8,
        // which stretches by 2 to reach the anchors.
        l0 = chord * c.ea / (t + c.ea);
      } else {
        using Kind = vlx_cable::control::TensionTarget::Kind;
        vlx_cable::control::TensionTarget target;
        // The end is read only for an end tension: 0 selects T1, any other value T2.
        target.kind = o.kind == TensionOrderKind::Horizontal ? Kind::H : (o.end == 0 ? Kind::T1 : Kind::T2);
        target.value = o.value;
        auto solved = vlx_cable::control::solve_tension_control(target, catenary, lh, dz, c.ea, c.w);
        if (!solved) return Err{PhasingError::coupled_cable_element(o.cable, std::move(solved).error())};
        l0 = solved->l0;
      }
      for (const statics::CaseResult* ledger : {&ledgers.ledger_po, &ledgers.ledger_dp})
        if (moves(*ledger, p1) || moves(*ledger, p2)) reads_prestress = true;
    }
    // The override feeds the coming solve, while the update is stored in active_cables after it;
    // both must hold the same length.
    overrides[o.cable] = l0;
    updates.emplace_back(o.cable, l0);
  }
  // Reached only when every order has been resolved, so an order refused in the loop does not
  // invalidate the ledgers.
  if (reads_prestress)
    ledgers.invalidate(vlx_text::format(
        "TensionCables (tension-target order) at date {} (the L0 resolution reads anchor displacements whose "
        "prestress share is non-zero \u2014 the increment is un-decomposable by origin)",
        date));
  // All active cables take part in the solve, and the overrides replace the lengths of the ordered
  // ones only.
  const auto specs = ctx.cable_specs(active_cables, {}, overrides);
  return apply_cable_increment(ctx, specs, updates, &PrestressLedgers::ledger_po, "cable-tension");
}

Status<PhasingError> PhasingState::cable_thermal(const PhasingCtx& ctx, const events::CableThermal& e) {
  if (auto r = check_cable_event(ctx, e.cables); !r) return r;
  for (int64_t id : e.cables)
    if (!active_cables.contains(id)) return Err{not_active(id)};
  if (!std::isfinite(e.dt)) return Err{reject("CableThermal input dt is not finite")};
  if (!std::isfinite(e.alpha)) return Err{reject("CableThermal input alpha is not finite")};
  // A dt of 50 with alpha = 1.2e-5 gives 1.0006, so a length of 10 becomes 10.006. It multiplies
  // the present length, not the model's, so successive events compound.
  const double factor = e.dt * e.alpha + 1.0;
  std::map<int64_t, double> overrides;
  std::vector<std::pair<int64_t, double>> updates;
  for (int64_t id : e.cables) {
    const double l0 = active_cables.at(id) * factor;
    // Finite inputs can still give a bad length: the product may overflow, or a dt * alpha of -1
    // or less brings the length to zero or below.
    if (!(std::isfinite(l0) && l0 > 0.0)) return Err{bad_length(id, l0)};
    overrides[id] = l0;
    updates.emplace_back(id, l0);
  }
  const auto specs = ctx.cable_specs(active_cables, {}, overrides);
  return apply_cable_increment(ctx, specs, updates, &PrestressLedgers::ledger_g, "cable-thermal");
}

// The ledger is chosen by member pointer, so all events share one sequence of solving, booking and
// updating.
Status<PhasingError> PhasingState::apply_cable_increment(const PhasingCtx& ctx, const std::vector<CableSpec>& specs,
                                                         const std::vector<std::pair<int64_t, double>>& updates,
                                                         statics::CaseResult PrestressLedgers::*ledger,
                                                         const char* label) {
  const ActiveView v = view();
  // A failed solve returns before the totals, ledgers, stamps or lengths are touched.
  auto inc = ctx.solve_increment_cables(v, acc.u_full, {}, specs);
  if (!inc) return Err{std::move(inc).error()};
  statics::accumulate(acc, *inc);
  // The same increment goes to the total and to one ledger, which keeps the split by origin in
  // step with the total.
  statics::accumulate(ledgers.*ledger, *inc);
  regime_stamps.emplace_back(label, regime);
  // Adds an entry for a newly activated cable and overwrites the length of one already active.
  for (const auto& [id, l0] : updates) active_cables[id] = l0;
  // Runs last, since it works from the totals that already include this increment, and uses the
  // view taken before the lengths changed.
  return apply_elastic_redistribution(ctx, v, acc, ledgers.ledger_po, live_tendons, *inc, regime,
                                      regime_stamps);
}

}  // namespace vlx_analysis::phasing
