// Clamped end forces of bars with shear areas or a varying section.
#include "assembly/exact_end_loads.hpp"

#include <algorithm>
#include <variant>

#include "assembly/force_loads.hpp"
#include "assembly/strain_loads.hpp"
#include "assembly/varying_section_stiffness.hpp"
#include "base/panic.hpp"
#include "elements/bed_solution.hpp"
#include "elements/flow_strain.hpp"
#include "elements/force_flow.hpp"
#include "elements/frame_stiffness.hpp"
#include "elements/pressure_load.hpp"
#include "elements/span_deformation.hpp"
#include "model/section_along_bar.hpp"

namespace vlx_assembly {

using vlx_elements::SpanAction;
using Kind = SpanAction::Kind;

namespace {

// Alternative 0 of the section kind is the constant section. Any other index counts as varying,
// even when the section happens to be the same at both ends, so such a bar still goes through the
// force method.
bool varying(const BarKinematics& b) { return b.section_kind().index() != 0; }

// Parts of the bar whose clamped end forces differ from the Hermite ones.
struct Parts {
  // The flags follow groups of DOFs that closed_by_flexibility replaces together: 0 and 6 for
  // axial, 3 and 9 for torsion, 1, 5, 7 and 11 for xy, 2, 4, 8 and 10 for xz.
  bool axial = false, torsion = false, xy = false, xz = false;
};

// Axial force and torsion use linear shape functions, which are exact on a constant section, so
// those two parts need a varying one. Bending also leaves the Hermite functions once a shear area
// is present. A part with zero area or inertia stays false and keeps its Hermite loads, since it
// has no rigidity to divide by.
Parts flexible_parts(const BarKinematics& b) {
  const bool v = varying(b);
  Parts p;
  p.axial = v && b.area != 0.0;
  p.torsion = v && b.ix != 0.0;
  // Bending in the local xy plane goes with iz and the shear area along y, and the xz plane with
  // iy and the shear area along z. Swapping them would close the wrong plane.
  p.xy = b.iz != 0.0 && (v || b.shear_area_y.has_value());
  p.xz = b.iy != 0.0 && (v || b.shear_area_z.has_value());
  return p;
}

// The bar's local stiffness before releases, as the stiffness assembly forms it.
vlx_elements::Mat12 unreleased_stiffness(const BarKinematics& b) {
  // A varying bar takes its stiffness from the section kind itself. The scalar area and inertias
  // of the bar serve the constant case below.
  if (varying(b)) return local_stiffness_varying(b.section_kind(), b.e, b.g, b.length);
  vlx_model::Props p;
  p.sx = b.area;
  p.ix = b.ix;
  p.iy = b.iy;
  p.iz = b.iz;
  p.sy = b.shear_area_y;
  p.sz = b.shear_area_z;
  return vlx_elements::local_stiffness_constant(p, b.e, b.g, b.length);
}

// A shear rigidity of 0.0 stands for an absent shear area, meaning no shear deformation and not an
// infinitely soft bar. The varying member is a pointer to the bar's section kind, not a copy, so
// the result must not outlive it.
vlx_elements::SpanRigidity rigidity_of(const BarKinematics& b) {
  vlx_elements::SpanRigidity r;
  r.length = b.length;
  r.ea = b.e * b.area;
  r.gj = b.g * b.ix;
  r.eiy = b.e * b.iy;
  r.eiz = b.e * b.iz;
  r.gasy = b.shear_area_y ? b.g * *b.shear_area_y : 0.0;
  r.gasz = b.shear_area_z ? b.g * *b.shear_area_z : 0.0;
  r.e = b.e;
  r.g = b.g;
  r.varying = varying(b) ? &b.section_kind() : nullptr;
  return r;
}

// Component k along a local axis takes entries 3k to 3k + 2, the coefficients of 1, xi and xi
// squared. The polynomial is in xi measured from the bar's origin, not from lo, so narrowing the
// range leaves the intensity at a given point unchanged.
SpanAction load_action(double lo, double hi, const vlx_elements::Vec3d& c0, const vlx_elements::Vec3d& c1,
                       const vlx_elements::Vec3d& c2) {
  SpanAction a;
  a.kind = Kind::Load;
  a.lo = lo;
  a.hi = hi;
  for (int k = 0; k < 3; ++k) {
    a.c[3 * k] = c0[k];
    a.c[3 * k + 1] = c1[k];
    a.c[3 * k + 2] = c2[k];
  }
  return a;
}

// The parabola through q0, qm, q1 at xi = 0, 0.5, 1.
SpanAction parabolic_action(const vlx_elements::Vec3d& q0, const vlx_elements::Vec3d& qm,
                            const vlx_elements::Vec3d& q1) {
  // With q0 = 0, qm = 3 and q1 = 4 the coefficients are 0, 8 and -4, which give 4 - 1 = 3 at xi =
  // 0.5 and 8 - 4 = 4 at xi = 1.
  return load_action(0.0, 1.0, q0, 4.0 * qm - 3.0 * q0 - q1, 2.0 * (q0 + q1) - 4.0 * qm);
}

// Strain coefficients (c0, c1, c2 in xi) of each generalized strain.
SpanAction strain_action(double lo, double hi, const vlx_model::Strain4& c0, const vlx_model::Strain4& c1,
                         const vlx_model::Strain4& c2) {
  SpanAction a;
  a.kind = Kind::Strain;
  a.lo = lo;
  a.hi = hi;
  for (int k = 0; k < 4; ++k) {
    a.c[3 * k] = c0[k];
    a.c[3 * k + 1] = c1[k];
    a.c[3 * k + 2] = c2[k];
  }
  return a;
}

SpanAction uniform_strain(const vlx_model::Strain4& e) { return strain_action(0.0, 1.0, e, {}, {}); }

vlx_elements::Vec3d v3(double x, double y, double z) { return vlx_elements::Vec3d(x, y, z); }

// Tells closed_by_flexibility when the Hermite loads can stand on a constant section. The kinds
// listed first are refused because their entries of c are not plain polynomial coefficients of a
// load or strain, or because they act through shear and twist. RigidityStrain passes: over a
// constant rigidity, a constant value is a constant strain.
bool uniform_over_bar(const SpanAction& a) {
  if (a.kind == Kind::Jump || a.kind == Kind::Area || a.kind == Kind::ShapeStrain || a.kind == Kind::Pressure ||
      a.kind == Kind::Flow || a.kind == Kind::FlowStrain || a.kind == Kind::FlowRigidityStrain ||
      a.kind == Kind::ShearTwistStrain || a.kind == Kind::ShearStepStrain || a.lo != 0.0 || a.hi != 1.0)
    return false;
  for (int k = 0; k < 4; ++k)
    if (a.c[3 * k + 1] != 0.0 || a.c[3 * k + 2] != 0.0) return false;
  return true;
}

}  // namespace

// Forces are turned into the bar's local axes with to_local_load, as for the Hermite loads, so
// both descriptions of a load agree. Strains are already local and go in as they are.
std::optional<SpanAction> span_action_of(const vlx_model::Load& load, const BarKinematics& bk) {
  using namespace vlx_model;
  const vlx_elements::Vec3d zero = vlx_elements::Vec3d::Zero();
  switch (kind_of(load)) {
    case LoadKind::BarUniform: {
      const auto& l = std::get<BarUniform>(load);
      return load_action(0.0, 1.0, to_local_load(v3(l.wx, l.wy, l.wz), l.frame, bk.frame), zero, zero);
    }
    case LoadKind::BarLinear: {
      const auto& l = std::get<BarLinear>(load);
      // Equal abscissae leave no slope to form; the division below would be by zero.
      if (l.x2 == l.x1) return std::nullopt;
      const vlx_elements::Vec3d q1 = to_local_load(v3(l.wx1, l.wy1, l.wz1), l.frame, bk.frame);
      const vlx_elements::Vec3d q2 = to_local_load(v3(l.wx2, l.wy2, l.wz2), l.frame, bk.frame);
      // The line is fixed by the abscissae as given, and the range is clamped afterwards. With 0
      // at x1 = -0.5 and 10 at x2 = 0.5 the slope is 10 and the constant 5, so the load starts at
      // 5 on the origin. Taking min and max lets x1 lie beyond x2.
      const vlx_elements::Vec3d slope = (q2 - q1) / (l.x2 - l.x1);
      return load_action(std::clamp(std::min(l.x1, l.x2), 0.0, 1.0), std::clamp(std::max(l.x1, l.x2), 0.0, 1.0),
                         q1 - slope * l.x1, slope, zero);
    }
    case LoadKind::BarParabolic: {
      const auto& l = std::get<BarParabolic>(load);
      return parabolic_action(to_local_load(v3(l.wx0, l.wy0, l.wz0), l.frame, bk.frame),
                              to_local_load(v3(l.wxm, l.wym, l.wzm), l.frame, bk.frame),
                              to_local_load(v3(l.wx1, l.wy1, l.wz1), l.frame, bk.frame));
    }
    case LoadKind::BarWindLoad: {
      const auto& l = std::get<BarWindLoad>(load);
      const vlx_elements::Vec3d w = to_local_load(v3(l.wx, l.wy, l.wz), LoadFrame::Global, bk.frame);
      SpanAction a;
      a.kind = Kind::Pressure;
      a.lo = 0.0;
      a.hi = 1.0;
      // Here c holds the force components and the torque as plain factors, not polynomial
      // coefficients. The variation along the bar comes from the pressure shape.
      for (int k = 0; k < 3; ++k) a.c[static_cast<size_t>(k)] = w[k];
      a.c[3] = l.mx;
      a.pressure = std::make_shared<const vlx_elements::PressureShape>(l.along);
      return a;
    }
    case LoadKind::BarForceFlow: {
      const auto& l = std::get<BarForceFlow>(load);
      SpanAction a;
      a.kind = Kind::Flow;
      a.lo = 0.0;
      a.hi = 1.0;
      a.c[0] = l.scale;
      // A zero direction gives plain 0.0 whatever the scale, where the product could be -0.0, or
      // NaN for a scale that is not finite.
      a.c[1] = l.dir_y == 0.0 ? 0.0 : l.scale * l.dir_y;
      a.c[2] = l.dir_z == 0.0 ? 0.0 : l.scale * l.dir_z;
      a.flow = l.flow;
      return a;
    }
    case LoadKind::BarConcentrated: {
      const auto& l = std::get<BarConcentrated>(load);
      const double at = std::clamp(l.at, 0.0, 1.0);
      if (l.has_couple()) {
        // The position is compared after clamping, so at = 1.2 passes as the extremity while at =
        // 0.999 panics. A force beside the couple would be lost, since the Couple action has no
        // room for it.
        if (l.fx != 0.0 || l.fy != 0.0 || l.fz != 0.0 || !(at == 0.0 || at == 1.0))
          vlx_base::panic("a bar couple with a force beside it or away from the bar's ends");
        const vlx_elements::Vec3d m = to_local_load(v3(l.mx, l.my, l.mz), l.frame, bk.frame);
        SpanAction a;
        a.kind = Kind::Couple;
        a.lo = at;
        a.hi = at;
        for (int k = 0; k < 3; ++k) a.c[static_cast<size_t>(k)] = m[k];
        return a;
      }
      const vlx_elements::Vec3d p = to_local_load(v3(l.fx, l.fy, l.fz), l.frame, bk.frame);
      // Equal limits make this a point force, with p in the constant coefficients.
      return load_action(at, at, p, zero, zero);
    }
    case LoadKind::ImposedStrain: {
      const auto& l = std::get<ImposedStrain>(load);
      return uniform_strain({l.eps_x, l.kappa_x, l.kappa_y, l.kappa_z});
    }
    case LoadKind::ImposedStrainLinear: {
      const auto& l = std::get<ImposedStrainLinear>(load);
      if (l.x2 == l.x1) return std::nullopt;
      Strain4 c0{}, c1{};
      for (int k = 0; k < 4; ++k) {
        c1[k] = (l.e2[k] - l.e1[k]) / (l.x2 - l.x1);
        c0[k] = l.e1[k] - c1[k] * l.x1;
      }
      SpanAction a = strain_action(std::clamp(std::min(l.x1, l.x2), 0.0, 1.0),
                                   std::clamp(std::max(l.x1, l.x2), 0.0, 1.0), c0, c1, {});
      // The coefficients stay as they are and the kind alone says how to read them. When both
      // flags are set, shear_twist wins because it is tested last.
      if (l.over_rigidity) a.kind = Kind::RigidityStrain;
      if (l.shear_twist) a.kind = Kind::ShearStepStrain;
      return a;
    }
    case LoadKind::ImposedStrainParabolic: {
      const auto& l = std::get<ImposedStrainParabolic>(load);
      // A flow takes precedence over a shape, and a shape over the three-point parabola. The e0,
      // emid and e1 values are not read in the first two cases.
      if (l.flow) {
        SpanAction a;
        a.kind = l.over_rigidity ? Kind::FlowRigidityStrain : Kind::FlowStrain;
        a.lo = 0.0;
        a.hi = 1.0;
        for (size_t k = 0; k < 3; ++k) a.c[k] = l.flow_c[k];
        a.flow = l.flow;
        return a;
      }
      if (l.shape) {
        SpanAction a;
        a.kind = Kind::ShapeStrain;
        a.lo = 0.0;
        a.hi = 1.0;
        for (size_t k = 0; k < 6; ++k) a.c[k] = l.amplitudes[k];
        return a;
      }
      Strain4 c1{}, c2{};
      for (int k = 0; k < 4; ++k) {
        // The same interpolation as parabolic_action, applied to each strain component.
        c1[k] = 4.0 * l.emid[k] - 3.0 * l.e0[k] - l.e1[k];
        c2[k] = 2.0 * (l.e0[k] + l.e1[k]) - 4.0 * l.emid[k];
      }
      SpanAction a = strain_action(0.0, 1.0, l.e0, c1, c2);
      if (l.over_rigidity) a.kind = Kind::RigidityStrain;
      if (l.shear_twist) a.kind = Kind::ShearTwistStrain;
      return a;
    }
    case LoadKind::Thermal: {
      const auto& l = std::get<Thermal>(load);
      return uniform_strain(thermal_strains(bk.alpha_temp, l.dt, l.gy, l.gz));
    }
    case LoadKind::Dislocation: {
      const auto& l = std::get<Dislocation>(load);
      SpanAction a;
      a.kind = Kind::Jump;
      a.lo = a.hi = std::clamp(l.at, 0.0, 1.0);
      // Entries 0 to 3 take the jumps matching the four generalized strains. The slips of a shear
      // dislocation go into entries 4 and 5, so both loads share the Jump kind.
      for (int k = 0; k < 4; ++k) a.c[k] = l.jump[k];
      return a;
    }
    case LoadKind::ShearDislocation: {
      const auto& l = std::get<ShearDislocation>(load);
      SpanAction a;
      a.kind = Kind::Jump;
      a.lo = a.hi = std::clamp(l.at, 0.0, 1.0);
      // The slip moves the origin side by (vy, vz) against the extremity side,
      // as its equivalent end loads on a prismatic bar have it.
      a.c[4] = -l.vy;
      a.c[5] = -l.vz;
      return a;
    }
    default: return std::nullopt;
  }
}

// The cases must describe the same load as hermite_self_weight does, because closed_by_flexibility
// mixes components of the two in one result.
SpanAction self_weight_action(const BarKinematics& bar, const vlx_elements::Vec3d& g) {
  auto local_at = [&](double area) -> vlx_elements::Vec3d {
    const double m = bar.rho * area;
    return bar.frame * vlx_elements::Vec3d(m * g[0], m * g[1], m * g[2]);
  };
  const vlx_elements::Vec3d zero = vlx_elements::Vec3d::Zero();
  switch (bar.section_kind().index()) {
    case 0: return load_action(0.0, 1.0, local_at(bar.area), zero, zero);
    case 1: {
      const vlx_elements::Vec3d q0 = local_at(vlx_model::props_at(bar.section_kind(), 0.0).sx);
      const vlx_elements::Vec3d q1 = local_at(vlx_model::props_at(bar.section_kind(), 1.0).sx);
      return load_action(0.0, 1.0, q0, q1 - q0, zero);
    }
    default: {
      // The section's own area law: rho g per unit volume times A(xi).
      SpanAction a;
      a.kind = Kind::Area;
      a.lo = 0.0;
      a.hi = 1.0;
      // Passing an area of 1.0 gives the weight per unit volume, which the Area kind then
      // multiplies by the section's area along the bar.
      const vlx_elements::Vec3d q = local_at(1.0);
      for (int k = 0; k < 3; ++k) a.c[static_cast<size_t>(k)] = q[k];
      return a;
    }
  }
}

// A bed with an exact line asks for the closure even on a constant section without shear areas.
bool needs_flexibility_closure(const BarKinematics& bar) {
  const Parts p = flexible_parts(bar);
  return p.axial || p.torsion || p.xy || p.xz || (bar.bed && bar.bed->any_exact());
}

namespace {

// The lines of a bar on a bed take the clamped forces of the bed solution.
vlx_elements::Vec12 closed_by_bed(const BarKinematics& bar, const vlx_elements::Vec12& f, const SpanAction& action) {
  if (!bar.bed || !bar.bed->any_exact()) return f;
  // A tendon force flow there holds the couple of the force's change alone
  // (the bed solution refuses any other).
  if (action.kind == SpanAction::Kind::FlowStrain || action.kind == SpanAction::Kind::FlowRigidityStrain)
    vlx_base::panic("a tendon force flow's creep strain on a bar lying on a bed");
  const vlx_elements::Vec12 r = vlx_elements::bed_clamped_forces(*bar.bed, {action});
  vlx_elements::Vec12 out = f;
  for (vlx_elements::BedLine line : vlx_elements::kBedLines) {
    // A line the bed does not solve exactly keeps the loads passed in.
    if (!bar.bed->exact[static_cast<size_t>(line)]) continue;
    const vlx_elements::LineDofs ld = vlx_elements::line_dofs(line);
    for (int i = 0; i < ld.count; ++i)
      for (int dof : {ld.origin[static_cast<size_t>(i)], ld.extremity[static_cast<size_t>(i)]}) out[dof] = -r[dof];
  }
  return out;
}

}  // namespace

// Replaces the twelve components together, whereas closed_by_flexibility picks them part by part.
// The bed is not considered here. The sign turns because the solver returns the clamps' forces on
// the bar.
vlx_elements::Vec12 clamped_action_loads(const BarKinematics& bar, const SpanAction& action) {
  const std::vector<SpanAction> actions{action};
  const std::array<double, 12> r =
      vlx_elements::clamped_end_forces(rigidity_of(bar), actions, unreleased_stiffness(bar));
  vlx_elements::Vec12 out;
  for (int i = 0; i < 12; ++i) out[i] = -r[static_cast<size_t>(i)];
  return out;
}

std::array<double, 3> flow_strain_integrals(const vlx_elements::ForceFlow& flow) {
  vlx_elements::FlowStations s;
  // The stations must be formed, with the flow's kinks, before the residual integrals can be taken
  // over them.
  s.form(flow, vlx_elements::flow_kinks(flow));
  return vlx_elements::flow_residual_integrals(flow, s, flow.length);
}

vlx_elements::Vec12 flow_strain_local_load(const BarKinematics& bar, const SpanAction& action,
                                           const std::array<double, 3>* integrals) {
  // The closed form holds for a FlowStrain on a bar that keeps its Hermite loads; a
  // FlowRigidityStrain goes through the force method on every bar.
  if (action.kind != Kind::FlowStrain || !action.flow || needs_flexibility_closure(bar))
    return clamped_action_loads(bar, action);
  const auto [ia, ib, ixb] = integrals ? *integrals : flow_strain_integrals(*action.flow);
  // The linear alpha + beta xi with int = ib and int xi = ixb.
  const double alpha = 4.0 * ib - 6.0 * ixb, beta = 12.0 * ixb - 6.0 * ib;
  // The axial strain is spread evenly because its total alone sets the end forces of a constant
  // bar. The curvatures take the line's values at xi = 0 here and at xi = 1 in e2.
  const vlx_model::Strain4 e1{action.c[0] * ia, 0.0, action.c[1] * alpha, action.c[2] * alpha};
  const vlx_model::Strain4 e2{action.c[0] * ia, 0.0, action.c[1] * (alpha + beta), action.c[2] * (alpha + beta)};
  return imposed_strain_linear_local_load(bar, 0.0, 1.0, e1, e2);
}

vlx_elements::Vec12 shear_twist_local_load(const BarKinematics& bar, const SpanAction& action) {
  vlx_elements::Vec12 f;
  if (varying(bar)) {
    f = clamped_action_loads(bar, action);
  } else {
    // A constant section: the strains move the extremity against the origin,
    // without turning it, by L times their integrals over the range (twist
    // about x, slips along y and z), and the loads are the bar's stiffness
    // times that motion (what its clamped forces come to, in closed form).
    const double lo = action.lo, hi = action.hi, L = bar.length;
    // Integral over the loaded range in xi, hence the factor L further down. Constant 2 and slope
    // 4 between 0.25 and 0.75 give 1 + 1 = 2.
    const auto integral = [&](size_t k) {
      return action.c[3 * k] * (hi - lo) + action.c[3 * k + 1] * (hi * hi - lo * lo) / 2.0 +
             action.c[3 * k + 2] * (hi * hi * hi - lo * lo * lo) / 3.0;
    };
    const double gj = bar.g * bar.ix;
    const double gasz = bar.shear_area_z ? bar.g * *bar.shear_area_z : 0.0;
    const double gasy = bar.shear_area_y ? bar.g * *bar.shear_area_y : 0.0;
    // Extremity dofs 7 (v), 8 (w) and 9 (twist).
    const double d[3] = {gasy != 0.0 ? L * integral(3) / gasy : 0.0, gasz != 0.0 ? L * integral(2) / gasz : 0.0,
                         gj != 0.0 ? L * integral(1) / gj : 0.0};
    // With the other extremity motions zero, three columns of the stiffness are enough. A missing
    // rigidity has given zero motion, so no division by zero occurs.
    const vlx_elements::Mat12 k = unreleased_stiffness(bar);
    for (int i = 0; i < 12; ++i) f[i] = k(i, 7) * d[0] + k(i, 8) * d[1] + k(i, 9) * d[2];
  }
  return closed_by_bed(bar, f, action);
}

// The flexible parts are settled first and the bed last, so on a line the bed solves exactly its
// forces replace whatever was written before.
vlx_elements::Vec12 closed_by_flexibility(const BarKinematics& bar, const vlx_elements::Vec12& f,
                                          const SpanAction& action) {
  const Parts p = flexible_parts(bar);
  if (!(p.axial || p.torsion || p.xy || p.xz)) return closed_by_bed(bar, f, action);
  // On a constant section a uniform load or strain over the whole bar leaves
  // the shear force antisymmetric and the curvature uniform: the Hermite
  // loads are already the clamped ones, shear areas or not.
  if (!varying(bar) && uniform_over_bar(action)) return closed_by_bed(bar, f, action);
  const std::vector<SpanAction> actions{action};
  const std::array<double, 12> r =
      vlx_elements::clamped_end_forces(rigidity_of(bar), actions, unreleased_stiffness(bar));
  // The equivalent nodal loads are the opposite of the clamps' forces on the bar.
  vlx_elements::Vec12 out = f;
  auto take = [&](std::initializer_list<int> dofs) {
    for (int i : dofs) out[i] = -r[i];
  };
  // Only flagged groups are overwritten; the others keep the Hermite values copied from f.
  if (p.axial) take({0, 6});
  if (p.torsion) take({3, 9});
  if (p.xy) take({1, 5, 7, 11});
  if (p.xz) take({2, 4, 8, 10});
  return closed_by_bed(bar, out, action);
}

}  // namespace vlx_assembly
