// ActivatePlaced: an Activate that also records, for every node entering the
// structure through the event's bars, the frozen offset it was placed with
// (levered from the deformed structure, or zero on the theoretical
// geometry).  Bookkeeping only: nothing is solved.
#include <algorithm>
#include <map>
#include <set>

#include "analysis/phasing/phasage_run.hpp"
#include "base/panic.hpp"

namespace vlx_analysis::phasing {

using vlx_base::Err;
using vlx_base::Status;
using vlx_base::Unit;

std::set<int64_t> PhasingState::active_structure_nodes(const PhasingCtx& ctx) const {
  std::set<int64_t> nodes;
  for (const auto& b : ctx.model().bars)
    if (active_bars.contains(b.id)) {
      nodes.insert(b.n1);
      nodes.insert(b.n2);
    }
  nodes.insert(active_supports.begin(), active_supports.end());
  return nodes;
}

PlacementRecord PhasingState::build_placement(const PhasingCtx& ctx, int64_t node, int64_t carrier,
                                              const std::map<int64_t, PlacementRecord>& pending, PlacementMode mode,
                                              RepercussionRule rule) const {
  if (mode == PlacementMode::Abs) return PlacementRecord{node, PlacementMode::Abs, rule, {}, std::nullopt};
  auto pc = vlx_model::lookup(ctx.index().nodes, carrier);
  if (!pc) vlx_base::panic("carrier is a validated model node (placed set / explicit-carrier gate)");
  auto pn = vlx_model::lookup(ctx.index().nodes, node);
  if (!pn) vlx_base::panic("placed end is a node of a validated model bar");
  std::array<double, 6> w{};
  for (size_t k = 0; k < 6; ++k) w[k] = acc.u_full[6 * *pc + k];
  const PlacementRecord* frozen = nullptr;
  if (auto it = pending.find(carrier); it != pending.end()) frozen = &it->second;
  else if (auto jt = placements.find(carrier); jt != placements.end()) frozen = &jt->second;
  if (frozen)
    for (size_t k = 0; k < 6; ++k) w[k] += frozen->offset[k];
  PlacementRecord rec{node, PlacementMode::Rel, rule, w, carrier};
  if (rule == RepercussionRule::RigidLever) {
    const auto& a = ctx.model().nodes[*pn].pos;
    const auto& b = ctx.model().nodes[*pc].pos;
    const double rx = a.x - b.x, ry = a.y - b.y, rz = a.z - b.z;
    const double tx = w[3], ty = w[4], tz = w[5];
    rec.offset[0] = w[0] + (ty * rz - tz * ry);
    rec.offset[1] = w[1] + (tz * rx - tx * rz);
    rec.offset[2] = w[2] + (tx * ry - ty * rx);
  }
  return rec;
}

Status<PhasingError> PhasageRun::activate_placed(const events::ActivatePlaced& e) {
  using K = PlacementRejectKind::Kind;
  if (auto d = activation_age_defect(e.age)) return Err{AnalysisError::invalid_input(std::move(*d))};
  PhasingState& st = state_;
  const vlx_model::Model& model = ctx_.model();
  // 1. Fresh bars, in event order.
  std::vector<size_t> fresh;
  for (int64_t id : e.bars) {
    auto it = ctx_.bar_pos().find(id);
    if (it == ctx_.bar_pos().end()) return Err{PhasingError::placement_rejected({K::UnknownBar, id})};
    if (st.active_bars.contains(id)) continue;
    if (std::find(fresh.begin(), fresh.end(), it->second) == fresh.end()) fresh.push_back(it->second);
  }
  // 2. What is placed already: the structure, and the nodes supported now.
  std::set<int64_t> placed = st.active_structure_nodes(ctx_);
  placed.insert(e.supports.begin(), e.supports.end());
  std::map<int64_t, PlacementRecord> pending;

  if (e.carrier) {
    // 3. Every fresh node levers from the one carrier.
    const int64_t c = *e.carrier;
    if (!ctx_.index().nodes.contains(c)) return Err{PhasingError::placement_rejected({K::UnknownCarrier, c})};
    if (!placed.contains(c)) return Err{PhasingError::placement_rejected({K::CarrierNotPlaced, c})};
    for (size_t b : fresh)
      for (int64_t n : {model.bars[b].n1, model.bars[b].n2})
        if (!placed.contains(n) && !pending.contains(n))
          pending.emplace(n, st.build_placement(ctx_, n, c, pending, e.mode, e.rule));
  } else {
    // 4. Rounds, nearest nodes first; a node placed in one round carries the
    //    next, so offsets chain along a segment built out.
    for (;;) {
      std::map<int64_t, std::set<int64_t>> candidates;
      for (size_t b : fresh) {
        const int64_t n1 = model.bars[b].n1, n2 = model.bars[b].n2;
        for (auto [x, y] : {std::pair(n1, n2), std::pair(n2, n1)})
          if (!placed.contains(x) && placed.contains(y)) candidates[x].insert(y);
      }
      if (candidates.empty()) break;
      if (e.mode == PlacementMode::Rel)
        for (const auto& [n, cs] : candidates)
          if (cs.size() >= 2)
            return Err{PhasingError::placement_rejected(
                {K::EquidistantCarriers, n, *cs.begin(), *std::next(cs.begin())})};
      for (const auto& [n, cs] : candidates) {
        pending.insert_or_assign(n, st.build_placement(ctx_, n, *cs.begin(), pending, e.mode, e.rule));
        placed.insert(n);
      }
    }
    // Ends not reachable from the structure: placed where they stand.
    for (size_t b : fresh)
      for (int64_t n : {model.bars[b].n1, model.bars[b].n2})
        if (placed.insert(n).second) pending.insert_or_assign(n, PlacementRecord{n, e.mode, e.rule, {}, std::nullopt});
  }
  // 5-6. The plain activation, then the records.
  st.activate(ctx_, e.bars, e.supports, e.age);
  for (auto& [n, rec] : pending) st.placements.insert_or_assign(n, std::move(rec));
  return Unit{};
}

}  // namespace vlx_analysis::phasing
