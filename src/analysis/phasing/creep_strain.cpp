// The creep strain of a bar and the loads that impose it.
#include "analysis/phasing/creep_strain.hpp"

#include <algorithm>
#include <memory>
#include <vector>

#include "analysis/statics/case_arithmetic.hpp"
#include "assembly/exact_end_loads.hpp"
#include "base/panic.hpp"
#include "elements/force_flow.hpp"
#include "model/force_flow.hpp"
#include "model/section_along_bar.hpp"

namespace vlx_analysis::phasing {

bool passes_material(const vlx_model::creep::TimeDependentConcrete& law, const vlx_model::Bar& bar) {
  return !law.material || *law.material == bar.material;
}

CreepRigidity creep_rigidity(const vlx_model::Model& model, const vlx_model::Index& index,
                             const std::map<int64_t, int64_t>& section_overrides, size_t pos,
                             const std::array<double, 3>& rig) {
  CreepRigidity r{rig};
  int64_t id = model.bars[pos].section;
  if (!section_overrides.empty()) {
    auto it = section_overrides.find(model.bars[pos].id);
    if (it != section_overrides.end()) id = it->second;
  }
  auto s = vlx_model::lookup(index.sections, id);
  if (!s) vlx_base::panic("a validated bar's section is a section of the model");
  const vlx_model::Props p = vlx_model::props_at(model.sections[*s].kind, 0.5);
  r.twist = p.ix != 0.0;
  // A plane without bending stiffness carries no shear.
  r.shear_y = p.sy && *p.sy != 0.0 && p.iz != 0.0;
  r.shear_z = p.sz && *p.sz != 0.0 && p.iy != 0.0;
  return r;
}

namespace {

// The strains of station actions s creeping by c = ratio * factor, without
// shrinkage: e[k] at xi = 0.5 k; false when all are exactly zero.
bool creep_station_strains(const StationActions& s, const std::array<double, 3>& rig, double ratio, double factor,
                     std::array<vlx_model::Strain4, 3>& e) {
  const double c = ratio * factor;
  bool any = false;
  for (size_t k = 0; k < 3; ++k) {
    const double n = s[3 * k], my = s[3 * k + 1], mz = s[3 * k + 2];
    e[k][0] = rig[0] == 0.0 ? 0.0 : n * c / rig[0];
    e[k][1] = 0.0;
    e[k][2] = rig[1] == 0.0 ? 0.0 : -my * c / rig[1];
    e[k][3] = rig[2] == 0.0 ? 0.0 : mz * c / rig[2];
    for (double x : e[k]) any = any || !(x == 0.0);
  }
  return any;
}


}  // namespace

std::optional<vlx_model::Load> creep_strain_load(int64_t bar, const StationActions& s,
                                                 const std::array<double, 3>& rig, double ratio, double factor,
                                                 double shrinkage_step) {
  vlx_model::ImposedStrainParabolic l;
  l.bar = bar;
  std::array<vlx_model::Strain4, 3> e;
  creep_station_strains(s, rig, ratio, factor, e);
  bool any = false;
  for (auto& x : e) {
    x[0] -= shrinkage_step;
    for (double v : x) any = any || !(v == 0.0);
  }
  if (!any) return std::nullopt;
  l.e0 = e[0];
  l.emid = e[1];
  l.e1 = e[2];
  return vlx_model::Load{l};
}

std::optional<vlx_model::Load> point_creep_load(int64_t bar, double L, const PointPart& p,
                                                const std::array<double, 3>& rig, double ratio, double factor) {
  const double c = ratio * factor;
  // N = -f[0] all along, My and Mz growing from zero at p.at.
  const double n = -p.f[0], my = -L * (1.0 - p.at) * p.f[2], mz = L * (1.0 - p.at) * p.f[1];
  vlx_model::ImposedStrainLinear l;
  l.bar = bar;
  l.x1 = p.at;
  l.x2 = 1.0;
  l.e1[0] = l.e2[0] = rig[0] == 0.0 ? 0.0 : n * c / rig[0];
  l.e2[2] = rig[1] == 0.0 ? 0.0 : -my * c / rig[1];
  l.e2[3] = rig[2] == 0.0 ? 0.0 : mz * c / rig[2];
  bool any = false;
  for (double v : l.e2) any = any || !(v == 0.0);
  if (!any) return std::nullopt;
  return vlx_model::Load{l};
}


void add_shear_twist_creep_loads(int64_t bar, double L, const StationActions& s, const PointParts& points,
                                 const CreepRigidity& r, double ratio, double factor,
                                 std::vector<vlx_model::Load>& out) {
  if (!(r.twist || r.shear_y || r.shear_z)) return;
  const double c = ratio * factor;
  // The shear is the slope of the moment along the bar: Vy = -dMz/dx and
  // Vz = dMy/dx, of the parabola through the stations here, so its strain
  // follows the curvatures' parabola (the integral of its slope over the bar
  // is the moments' change between the ends, whatever they carry between).
  const bool shear = (r.shear_y || r.shear_z) && L > 0.0;
  auto slope = [](double m0, double mm, double m1, double xi) {
    return m0 * (4.0 * xi - 3.0) + mm * (4.0 - 8.0 * xi) + m1 * (4.0 * xi - 1.0);
  };
  std::array<vlx_model::Strain4, 3> e{};
  bool any = false;
  for (size_t k = 0; k < 3; ++k) {
    const double xi = 0.5 * static_cast<double>(k);
    if (r.twist) e[k][1] = s[9 + k] * c;
    if (shear && r.shear_z) e[k][2] = slope(s[1], s[4], s[7], xi) / L * c;
    if (shear && r.shear_y) e[k][3] = -slope(s[2], s[5], s[8], xi) / L * c;
    for (double x : e[k]) any = any || !(x == 0.0);
  }
  if (any) {
    vlx_model::ImposedStrainParabolic l;
    l.bar = bar;
    l.shear_twist = true;
    l.e0 = e[0];
    l.emid = e[1];
    l.e1 = e[2];
    out.push_back(vlx_model::Load{l});
  }
  if (!shear) return;
  // A point part's moment grows from zero at its abscissa: beyond it the
  // shear is Vy = -f[1], Vz = -f[2].
  for (const PointPart& p : points) {
    vlx_model::ImposedStrainLinear l;
    l.bar = bar;
    l.shear_twist = true;
    l.x1 = p.at;
    l.x2 = 1.0;
    if (r.shear_z) l.e1[2] = l.e2[2] = -p.f[2] * c;
    if (r.shear_y) l.e1[3] = l.e2[3] = -p.f[1] * c;
    if (!(l.e1[2] == 0.0 && l.e1[3] == 0.0)) out.push_back(vlx_model::Load{l});
  }
}

namespace {

// The creep of a bar whose section varies: its actions times c, which the
// bar divides by its own rigidities along it, and the shrinkage apart.  A
// rigidity that is zero at mid-length leaves its strain out, as on a
// constant section.
void add_varying_creep_loads(int64_t bar, double L, const StationActions& s, const PointParts& points,
                             const std::array<double, 3>& rig, double ratio, double factor, double shrinkage_step,
                             const ShapeAmplitudes& shape, std::vector<vlx_model::Load>& out) {
  const double c = ratio * factor;
  auto actions = [&](double n, double my, double mz) {
    vlx_model::Strain4 e{};
    e[0] = rig[0] == 0.0 ? 0.0 : n * c;
    e[2] = rig[1] == 0.0 ? 0.0 : -my * c;
    e[3] = rig[2] == 0.0 ? 0.0 : mz * c;
    return e;
  };
  auto any = [](const vlx_model::Strain4& e) {
    for (double v : e)
      if (!(v == 0.0)) return true;
    return false;
  };
  vlx_model::ImposedStrainParabolic l;
  l.bar = bar;
  l.over_rigidity = true;
  l.e0 = actions(s[0], s[1], s[2]);
  l.emid = actions(s[3], s[4], s[5]);
  l.e1 = actions(s[6], s[7], s[8]);
  if (any(l.e0) || any(l.emid) || any(l.e1)) out.push_back(vlx_model::Load{l});
  {
    // The actions of such loads less their parabola, as their statics along
    // the bar give them: N = -L int q_x, My = -L^2 int (xi - s) q_z and
    // Mz = L^2 int (xi - s) q_y; strains (N, -My, Mz) times c.
    vlx_model::ImposedStrainParabolic w;
    w.bar = bar;
    w.over_rigidity = true;
    w.shape = true;
    const double on[3] = {rig[0] == 0.0 ? 0.0 : c, rig[1] == 0.0 ? 0.0 : c, rig[2] == 0.0 ? 0.0 : c};
    w.amplitudes = {-L * shape[0] * on[0],         L * L * shape[1] * on[1],       L * L * shape[2] * on[2],
                    -L * shape[3] / 3.0 * on[0], L * L * shape[4] / 6.0 * on[1], L * L * shape[5] / 6.0 * on[2]};
    bool some = false;
    for (double v : w.amplitudes) some = some || !(v == 0.0);
    if (some) out.push_back(vlx_model::Load{w});
  }
  if (!(shrinkage_step == 0.0)) {
    vlx_model::ImposedStrain sh;
    sh.bar = bar;
    sh.eps_x = -shrinkage_step;
    out.push_back(vlx_model::Load{sh});
  }
  for (const PointPart& p : points) {
    vlx_model::ImposedStrainLinear pl;
    pl.bar = bar;
    pl.over_rigidity = true;
    pl.x1 = p.at;
    pl.x2 = 1.0;
    pl.e1 = pl.e2 = actions(-p.f[0], 0.0, 0.0);
    const vlx_model::Strain4 e = actions(0.0, -L * (1.0 - p.at) * p.f[2], L * (1.0 - p.at) * p.f[1]);
    pl.e2[2] = e[2];
    pl.e2[3] = e[3];
    if (any(pl.e2)) out.push_back(vlx_model::Load{pl});
  }
}

}  // namespace

namespace {

// Whether the parabola through the stations, with the kink forces as point
// parts, holds the flow's actions all along the bar: one piece whose force
// and moment are at most quadratic.
bool flow_parabola_holds(const vlx_model::ForceFlow& flow) {
  if (flow.pieces.size() != 1) return flow.pieces.empty();
  const auto quadratic = [](const vlx_model::FlowPoly& p) { return p[3] == 0.0 && p[4] == 0.0 && p[5] == 0.0; };
  // A couple along the bar (a force that changes along it) leaves the shear
  // off the parabola's slope.
  const auto none = [](const vlx_model::FlowPoly& p) {
    return std::all_of(p.begin(), p.end(), [](double c) { return c == 0.0; });
  };
  return quadratic(flow.pieces.front().f) && quadratic(flow.pieces.front().m) && none(flow.pieces.front().r);
}

// The flows of a bar's creep loads that act in one plane, summed into one
// record (as the statics join them when they add the loads' actions up): a
// bar whose history holds many flow changes hands one load per plane
// instead of one per change.  The first flow of each plane, with its
// coefficients, or the record summed from all of them at coefficients (1,
// y / x, z / x).
struct FlowGroup {
  const FlowPart* first = nullptr;
  std::shared_ptr<vlx_model::ForceFlow> sum;
  std::array<double, 3> c{};
  // The flows still to be added into `sum` (each at coefficient 1 of the
  // sum), in the order met: added in one walk of its pieces once all are in.
  std::vector<vlx_elements::WeighedFlow> more;
};

// Adds the group's flows still to be added into its sum, one after the
// other where their knots differ.
void settle_group(FlowGroup& g) {
  if (g.more.empty() || vlx_elements::add_summed_flows(*g.sum, g.more)) {
    g.more.clear();
    return;
  }
  for (const vlx_elements::WeighedFlow& f : g.more)
    if (!vlx_elements::add_summed_flow(*g.sum, 1.0, *f.flow, f.w))
      *g.sum = vlx_elements::summed_flows(*g.sum, 1.0, *f.flow, f.w);
  g.more.clear();
}

std::vector<FlowGroup> flows_by_plane(std::span<const FlowPart> flows) {
  std::vector<FlowGroup> groups;
  for (const FlowPart& f : flows) {
    if (!f.flow || flow_parabola_holds(*f.flow)) continue;
    FlowGroup* g = nullptr;
    for (FlowGroup& x : groups) {
      const vlx_model::ForceFlow& held = x.sum ? *x.sum : *x.first->flow;
      if (statics::flows_in_one_plane(x.c.data(), f.c.data()) && vlx_elements::summable(held, *f.flow)) {
        g = &x;
        break;
      }
    }
    if (!g) {
      groups.push_back(FlowGroup{&f, nullptr, f.c, {}});
      continue;
    }
    const double ratio[2] = {g->c[1] / g->c[0], g->c[2] / g->c[0]};
    if (!g->sum)
      g->sum = std::make_shared<vlx_model::ForceFlow>(vlx_elements::summed_flows(*g->first->flow, g->c[0], *f.flow, f.c[0]));
    else
      g->more.push_back({f.flow.get(), f.c[0]});  // g->c[0] is 1 once summed
    g->c = {1.0, ratio[0], ratio[1]};
  }
  for (FlowGroup& g : groups) settle_group(g);
  return groups;
}

// The creep strains of what the parabola through the stations leaves out of
// the actions of each flow: N = -L c0 a, My = -c2 b and Mz = c1 b along the
// bar, strains (N, -My, Mz) times c over (EA, EIy, EIz); on a varying bar
// the actions times c, which the bar divides by its own rigidities.  One
// load per plane (`flows_by_plane`).
void add_flow_creep_loads(int64_t bar, double L, std::span<const FlowPart> flows, const std::array<double, 3>& rig,
                          double ratio, double factor, bool varying, std::vector<vlx_model::Load>& out) {
  const double c = ratio * factor;
  for (const FlowGroup& g : flows_by_plane(flows)) {
    const double actions[3] = {-L * g.c[0] * c, g.c[2] * c, g.c[1] * c};
    vlx_model::ImposedStrainParabolic l;
    l.bar = bar;
    l.over_rigidity = varying;
    // Formed here once when the flow's sums hold none, rather than by each
    // assembly of the load (its right-hand side, then its recovery).
    if (g.sum) {
      l.flow = g.sum;
    } else {
      l.flow = g.first->flow;
      l.flow_integrals = strain_integrals_of(*g.first);
    }
    if (!l.flow_integrals)
      l.flow_integrals = std::make_shared<const std::array<double, 3>>(vlx_assembly::flow_strain_integrals(*l.flow));
    bool any = false;
    for (size_t k = 0; k < 3; ++k) {
      l.flow_c[k] = rig[k] == 0.0 ? 0.0 : varying ? actions[k] : actions[k] / rig[k];
      any = any || !(l.flow_c[k] == 0.0);
    }
    if (any) out.push_back(vlx_model::Load{std::move(l)});
  }
}

}  // namespace

void add_creep_loads(int64_t bar, double L, const StationActions& s, const PointParts& points,
                     const CreepRigidity& r, double ratio, double factor, double shrinkage_step,
                     std::vector<vlx_model::Load>& out, bool varying, const ShapeAmplitudes& shape,
                     std::span<const FlowPart> flows) {
  const std::array<double, 3>& rig = r.rig;
  if (varying) {
    add_varying_creep_loads(bar, L, s, points, rig, ratio, factor, shrinkage_step, shape, out);
  } else {
    if (auto l = creep_strain_load(bar, s, rig, ratio, factor, shrinkage_step)) out.push_back(std::move(*l));
    for (const PointPart& p : points)
      if (auto l = point_creep_load(bar, L, p, rig, ratio, factor)) out.push_back(std::move(*l));
  }
  add_flow_creep_loads(bar, L, flows, rig, ratio, factor, varying, out);
  add_shear_twist_creep_loads(bar, L, s, points, r, ratio, factor, out);
}

void add_creep_loads(const statics::CaseResult& state, size_t b, const CreepRigidity& r, double ratio,
                     double factor, double shrinkage_step, std::vector<vlx_model::Load>& out, bool varying,
                     bool closed) {
  const BarActions a = bar_actions(state, b, closed);
  add_creep_loads(state.bar_forces.bar(b), state.bar_forces.length(b), a.s, a.points, r, ratio, factor,
                  shrinkage_step, out, varying, varying ? shape_amplitudes(state, b) : ShapeAmplitudes{}, a.flows);
}

}  // namespace vlx_analysis::phasing
