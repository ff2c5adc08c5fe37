// Span actions of a load case, in local axes.
#include "analysis/statics/case_span_actions.hpp"

#include <algorithm>
#include <variant>

#include "analysis/statics/recovery.hpp"
#include "assembly/exact_end_loads.hpp"

namespace vlx_analysis::statics {

using vlx_assembly::BarKinematics;

// Bundles what a read along one bar needs and leaves its actions empty; case_span_actions adds
// them later. `b.bar` is the position in the kinematics list, whereas the model's record is
// reached through `bk.bar`; the two indices must not be swapped.
SpanBar span_bar_data(const vlx_model::Model& model, const BarKinematics& bk, size_t position) {
  SpanBar b;
  b.bar = position;
  b.e = bk.e;
  b.g = bk.g;
  b.ea = bk.e * bk.area;
  b.gj = bk.g * bk.ix;
  if (bk.section_kind().index() != 0) b.varying = bk.section_kind();
  const vlx_model::Bar& bar = model.bars[bk.bar];
  // Zones win over a single soil, which becomes one zone over the whole length, so both forms end
  // up in one list.
  if (!bar.soil_zones.empty()) {
    b.bed = bar.soil_zones;
  } else if (bar.soil) {
    b.bed.push_back(vlx_model::SoilZone{*bar.soil, bk.length});
  }
  // Row-major, filled only for a bar on a bed: r = 1, c = 2 lands in entry 5.
  if (!b.bed.empty())
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) b.frame[static_cast<size_t>(3 * r + c)] = bk.frame(r, c);
  return b;
}

namespace {

bool lies_on_bed(const vlx_model::Bar& b) { return b.soil.has_value() || !b.soil_zones.empty(); }

// A weighing bar whose self weight follows its 1/P-parabolic area law.
bool weighs_by_area_law(const BarKinematics& b) {
  return b.rho != 0.0 && std::holds_alternative<vlx_model::SectionVarPara>(b.section_kind());
}

// 0 stands for a load type with no `bar` field.
vlx_model::Id action_bar(const vlx_model::Load& load) {
  return std::visit(
      [](const auto& l) -> vlx_model::Id {
        if constexpr (requires { l.bar; }) return l.bar;
        else return 0;
      },
      load);
}

}  // namespace

bool is_span_action(const vlx_model::Load& load) {
  using namespace vlx_model;
  switch (kind_of(load)) {
    case LoadKind::BarLinear: return !is_span_load(load);
    case LoadKind::BarConcentrated:
    case LoadKind::BarWindLoad:
    case LoadKind::BarForceFlow:
    case LoadKind::ImposedStrain:
    case LoadKind::ImposedStrainLinear:
    case LoadKind::ImposedStrainParabolic:
    case LoadKind::Thermal:
    case LoadKind::Dislocation:
    case LoadKind::ShearDislocation: return true;
    default: return false;
  }
}

// Walking positions upwards gives the ascending order that the merge in case_span_actions relies
// on.
std::vector<SpanBar> standing_span_bars(const vlx_model::Model& model, const std::vector<BarKinematics>& bars) {
  std::vector<SpanBar> out;
  for (size_t p = 0; p < bars.size(); ++p)
    if (bars[p].section_kind().index() != 0 || lies_on_bed(model.bars[bars[p].bar])) out.push_back(span_bar_data(model, bars[p], p));
  return out;
}

std::vector<size_t> area_law_bars(const std::vector<BarKinematics>& bars) {
  std::vector<size_t> out;
  for (size_t p = 0; p < bars.size(); ++p)
    if (weighs_by_area_law(bars[p])) out.push_back(p);
  return out;
}

SpanActions case_span_actions(const vlx_model::Model& model, const std::vector<SpanBar>& standing,
                              const std::vector<BarKinematics>& bars, const std::vector<vlx_model::Load>& loads,
                              const vlx_model::IdMap& bar_positions, const std::vector<size_t>* area_law) {
  // (bar position, load position) of every action, then grouped by bar.
  std::vector<std::pair<size_t, size_t>> named;
  for (size_t i = 0; i < loads.size(); ++i) {
    // A self weight is handled ahead of is_span_action, which rejects it: it names no single bar
    // and fans out to one entry per area-law bar.
    if (std::holds_alternative<vlx_model::SelfWeight>(loads[i])) {
      if (area_law) {
        for (size_t p : *area_law) named.emplace_back(p, i);
      } else {
        for (size_t p = 0; p < bars.size(); ++p)
          if (weighs_by_area_law(bars[p])) named.emplace_back(p, i);
      }
      continue;
    }
    if (!is_span_action(loads[i])) continue;
    auto p = vlx_model::lookup(bar_positions, action_bar(loads[i]));
    if (p && *p < bars.size()) named.emplace_back(*p, i);
  }
  SpanActions out;
  if (named.empty()) {
    out.bars = standing;
    return out;
  }
  // Loads made bar after bar (creep, losses) come in order already.
  const auto by_bar = [](const auto& a, const auto& b) { return a.first < b.first; };
  // The comparison sees bar positions only, so the sort must be stable to keep load order within a
  // bar: (5,0), (2,1), (5,2) becomes (2,1), (5,0), (5,2).
  if (!std::is_sorted(named.begin(), named.end(), by_bar)) std::stable_sort(named.begin(), named.end(), by_bar);
  out.bars.reserve(standing.size() + named.size());
  size_t s = 0;
  // No step in the header: the inner loop moves k past every entry of bar p, at least one each
  // time.
  for (size_t k = 0; k < named.size();) {
    const size_t p = named[k].first;
    while (s < standing.size() && standing[s].bar < p) out.bars.push_back(standing[s++]);
    // Merges two ascending lists: standing bars 1 and 4 with named bars 2 and 4 give 1, 2, 4,
    // where 4 appears once, as a copy of the standing bar that then takes the actions.
    SpanBar b = s < standing.size() && standing[s].bar == p ? standing[s++] : span_bar_data(model, bars[p], p);
    for (; k < named.size() && named[k].first == p; ++k) {
      const vlx_model::Load& load = loads[named[k].second];
      if (const auto* sw = std::get_if<vlx_model::SelfWeight>(&load)) {
        b.actions.push_back(vlx_assembly::self_weight_action(bars[p], vlx_elements::Vec3d(sw->gx, sw->gy, sw->gz)));
      } else if (auto a = vlx_assembly::span_action_of(load, bars[p])) {
        b.actions.push_back(*a);
      }
    }
    out.bars.push_back(std::move(b));
  }
  while (s < standing.size()) out.bars.push_back(standing[s++]);
  return out;
}

}  // namespace vlx_analysis::statics
