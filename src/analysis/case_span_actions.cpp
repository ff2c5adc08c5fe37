// Span actions of a load case, in local axes.
#include "analysis/case_span_actions.hpp"

#include <algorithm>
#include <variant>

#include "analysis/recovery.hpp"
#include "assembly/force_loads.hpp"
#include "assembly/strain_loads.hpp"

namespace vlx_analysis {

using vlx_assembly::BarKinematics;
using vlx_elements::Vec3d;
using Kind = SpanAction::Kind;

namespace {

// Gathers what is needed to evaluate one bar along its span. position is the index in the
// kinematics list and is the key the records are later merged on; bk.bar indexes the model's own
// list instead.
SpanBar bar_data(const vlx_model::Model& model, const BarKinematics& bk, size_t position) {
  SpanBar b;
  b.bar = position;
  b.e = bk.e;
  b.g = bk.g;
  b.ea = bk.e * bk.area;
  b.gj = bk.g * bk.ix;
  // Alternative 0 is the constant section, for which ea and gj are enough, so varying stays unset.
  if (bk.section_kind.index() != 0) b.varying = bk.section_kind;
  const vlx_model::Bar& bar = model.bars[bk.bar];
  // Zones take precedence over the single soil value, which is used only when no zones are given
  // and then becomes one zone carrying the full bar length.
  if (!bar.soil_zones.empty()) {
    b.bed = bar.soil_zones;
  } else if (bar.soil) {
    b.bed.push_back(vlx_model::SoilZone{*bar.soil, bk.length});
  }
  return b;
}

bool lies_on_bed(const vlx_model::Bar& b) { return b.soil.has_value() || !b.soil_zones.empty(); }

// Strain coefficients (c0, c1, c2 in xi) of each generalized strain.
SpanAction strain_action(double lo, double hi, const vlx_model::Strain4& c0, const vlx_model::Strain4& c1,
                         const vlx_model::Strain4& c2) {
  SpanAction a;
  a.kind = Kind::Strain;
  a.lo = lo;
  a.hi = hi;
  for (int k = 0; k < 4; ++k) {
    // Three coefficients per strain, side by side: strain k = 1 fills c[3], c[4] and c[5]. The
    // load actions below use the same layout per local direction.
    a.c[3 * k] = c0[k];
    a.c[3 * k + 1] = c1[k];
    a.c[3 * k + 2] = c2[k];
  }
  return a;
}

SpanAction uniform_strain(const vlx_model::Strain4& e) { return strain_action(0.0, 1.0, e, {}, {}); }

// The action of one load on its bar; absent when it adds nothing.
std::optional<SpanAction> action_of(const vlx_model::Load& load, const BarKinematics& bk) {
  using namespace vlx_model;
  switch (kind_of(load)) {
    case LoadKind::BarLinear: {
      const auto& l = std::get<BarLinear>(load);
      // Written as a negation so that a NaN end is turned away too; an empty interval would divide
      // by zero in the slope.
      if (!(l.x2 > l.x1)) return std::nullopt;
      const Vec3d q1 = vlx_assembly::to_local_load(Vec3d(l.wx1, l.wy1, l.wz1), l.frame, bk.frame);
      const Vec3d q2 = vlx_assembly::to_local_load(Vec3d(l.wx2, l.wy2, l.wz2), l.frame, bk.frame);
      SpanAction a;
      a.kind = Kind::Load;
      a.lo = std::clamp(l.x1, 0.0, 1.0);
      a.hi = std::clamp(l.x2, 0.0, 1.0);
      for (int k = 0; k < 3; ++k) {
        // Uses the ends as given, not the clamped ones, so that cutting the interval to the bar
        // does not tilt the line. From 1 at x1 = 0.2 to 2 at x2 = 0.7 the slope is 2 and the
        // constant 1 - 2 * 0.2 = 0.6, which gives 0.6 + 1.4 = 2 at 0.7.
        const double slope = (q2[k] - q1[k]) / (l.x2 - l.x1);
        a.c[3 * k] = q1[k] - slope * l.x1;
        a.c[3 * k + 1] = slope;
      }
      return a;
    }
    case LoadKind::BarConcentrated: {
      const auto& l = std::get<BarConcentrated>(load);
      const Vec3d p = vlx_assembly::to_local_load(Vec3d(l.fx, l.fy, l.fz), l.frame, bk.frame);
      SpanAction a;
      a.kind = Kind::Load;
      // A point force has equal ends, and its components go to the constant slots 0, 3 and 6 of
      // the three directions.
      a.lo = a.hi = std::clamp(l.at, 0.0, 1.0);
      a.c[0] = p[0];
      a.c[3] = p[1];
      a.c[6] = p[2];
      return a;
    }
    case LoadKind::ImposedStrain: {
      const auto& l = std::get<ImposedStrain>(load);
      return uniform_strain({l.eps_x, l.kappa_x, l.kappa_y, l.kappa_z});
    }
    case LoadKind::ImposedStrainLinear: {
      const auto& l = std::get<ImposedStrainLinear>(load);
      if (!(l.x2 > l.x1)) return std::nullopt;
      Strain4 c0{}, c1{};
      for (int k = 0; k < 4; ++k) {
        // The same line through two points as for BarLinear, again from the unclamped ends, for
        // each of the four strains.
        c1[k] = (l.e2[k] - l.e1[k]) / (l.x2 - l.x1);
        c0[k] = l.e1[k] - c1[k] * l.x1;
      }
      return strain_action(std::clamp(l.x1, 0.0, 1.0), std::clamp(l.x2, 0.0, 1.0), c0, c1, {});
    }
    case LoadKind::ImposedStrainParabolic: {
      const auto& l = std::get<ImposedStrainParabolic>(load);
      Strain4 c1{}, c2{};
      for (int k = 0; k < 4; ++k) {
        // The parabola through e0 at 0, emid at 0.5 and e1 at 1. Values 0, 3 and 4 give c1 = 12 -
        // 4 = 8 and c2 = 8 - 12 = -4, hence 4 - 1 = 3 at the middle and 8 - 4 = 4 at the end.
        c1[k] = 4.0 * l.emid[k] - 3.0 * l.e0[k] - l.e1[k];
        c2[k] = 2.0 * (l.e0[k] + l.e1[k]) - 4.0 * l.emid[k];
      }
      return strain_action(0.0, 1.0, l.e0, c1, c2);
    }
    case LoadKind::Thermal: {
      const auto& l = std::get<Thermal>(load);
      return uniform_strain(vlx_assembly::thermal_strains(bk.alpha_temp, l.dt, l.gy, l.gz));
    }
    case LoadKind::Dislocation: {
      const auto& l = std::get<Dislocation>(load);
      SpanAction a;
      a.kind = Kind::Jump;
      a.lo = a.hi = std::clamp(l.at, 0.0, 1.0);
      // Slots 0 to 3 of a jump hold the four given components; the slips of a shear dislocation go
      // to slots 4 and 5.
      for (int k = 0; k < 4; ++k) a.c[k] = l.jump[k];
      return a;
    }
    case LoadKind::ShearDislocation: {
      const auto& l = std::get<ShearDislocation>(load);
      SpanAction a;
      a.kind = Kind::Jump;
      a.lo = a.hi = std::clamp(l.at, 0.0, 1.0);
      // The slip moves the origin side by (vy, vz) against the extremity side,
      // as its equivalent end loads have it.
      a.c[4] = -l.vy;
      a.c[5] = -l.vz;
      return a;
    }
    default: return std::nullopt;
  }
}

// Gives 0 for a load type without a bar member. case_span_actions asks only after is_span_action
// has accepted the load.
vlx_model::Id action_bar(const vlx_model::Load& load) {
  return std::visit(
      [](const auto& l) -> vlx_model::Id {
        if constexpr (requires { l.bar; }) return l.bar;
        else return 0;
      },
      load);
}

}  // namespace

// Must agree with action_of: a kind accepted here but not handled there would add a bar record
// without an action. Linear loads that is_span_load accepts are left out.
bool is_span_action(const vlx_model::Load& load) {
  using namespace vlx_model;
  switch (kind_of(load)) {
    case LoadKind::BarLinear: return !is_span_load(load);
    case LoadKind::BarConcentrated:
    case LoadKind::ImposedStrain:
    case LoadKind::ImposedStrainLinear:
    case LoadKind::ImposedStrainParabolic:
    case LoadKind::Thermal:
    case LoadKind::Dislocation:
    case LoadKind::ShearDislocation: return true;
    default: return false;
  }
}

// Bars that need a record in every case, loaded or not, because of a varying section or a bed.
// They come out in ascending position, which the merge in case_span_actions relies on.
std::vector<SpanBar> standing_span_bars(const vlx_model::Model& model, const std::vector<BarKinematics>& bars) {
  std::vector<SpanBar> out;
  for (size_t p = 0; p < bars.size(); ++p)
    if (bars[p].section_kind.index() != 0 || lies_on_bed(model.bars[bars[p].bar])) out.push_back(bar_data(model, bars[p], p));
  return out;
}

SpanActions case_span_actions(const vlx_model::Model& model, const std::vector<SpanBar>& standing,
                              const std::vector<BarKinematics>& bars, const std::vector<vlx_model::Load>& loads,
                              const vlx_model::IdMap& bar_positions) {
  // (bar position, load position) of every action, then grouped by bar.
  std::vector<std::pair<size_t, size_t>> named;
  for (size_t i = 0; i < loads.size(); ++i) {
    if (!is_span_action(loads[i])) continue;
    auto p = vlx_model::lookup(bar_positions, action_bar(loads[i]));
    // Loads whose bar is not found, or lies outside the list, are dropped without an error.
    if (p && *p < bars.size()) named.emplace_back(*p, i);
  }
  SpanActions out;
  if (named.empty()) {
    out.bars = standing;
    return out;
  }
  // Stable, so that the actions on one bar keep the order of the loads in the case.
  std::stable_sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  out.bars.reserve(standing.size() + named.size());
  size_t s = 0;
  // Merges two lists sorted by position, giving one record per bar. With standing bars 1 and 4 and
  // loads on 4, 2 and 4, the result is 1, 2, 4, the last with both of its actions. The inner loop
  // advances k.
  for (size_t k = 0; k < named.size();) {
    const size_t p = named[k].first;
    while (s < standing.size() && standing[s].bar < p) out.bars.push_back(standing[s++]);
    // A standing record is copied and consumed, so the bar is not listed twice; any other bar gets
    // its record now.
    SpanBar b = s < standing.size() && standing[s].bar == p ? standing[s++] : bar_data(model, bars[p], p);
    for (; k < named.size() && named[k].first == p; ++k)
      if (auto a = action_of(loads[named[k].second], bars[p])) b.actions.push_back(*a);
    // Pushed even if action_of returned nothing for its loads, so a record may have an empty
    // action list.
    out.bars.push_back(std::move(b));
  }
  while (s < standing.size()) out.bars.push_back(standing[s++]);
  return out;
}

}  // namespace vlx_analysis
