// Tendon load sets, the concrete stress at tendon level and the section
// rigidities in force.
#include "analysis/phasing/tendon_loads.hpp"

#include <cmath>

#include "analysis/phasing/phasing_ctx.hpp"
#include "base/panic.hpp"
#include "elements/local_frame.hpp"
#include "model/section_along_bar.hpp"
#include "text/format.hpp"

namespace vlx_analysis::phasing {

using vlx_base::Err;
using vlx_base::Result;
using vlx_model::Load;
using vlx_model::prestress::BenchState;
using vlx_model::prestress::BondLaw;
using vlx_model::prestress::PretensionBond;
using vlx_model::prestress::Tendon;

namespace {

struct BarFrame {
  const vlx_model::Bar* bar = nullptr;
  vlx_elements::LocalFrame frame;
};

// The frame of the bar's flexible part, over which the tendon's profile
// runs and from whose axis its eccentricities are measured, or nothing when
// the bar is not in the model.
Result<std::optional<BarFrame>, PhasingError> frame_of(const PhasingCtx& ctx, int64_t bar_id) {
  auto it = ctx.bar_pos().find(bar_id);
  if (it == ctx.bar_pos().end()) return std::optional<BarFrame>{};
  const vlx_model::Model& model = ctx.model();
  const auto& bar = model.bars[it->second];
  const auto& n1 = model.nodes[*vlx_model::lookup(ctx.index().nodes, bar.n1)];
  const auto& n2 = model.nodes[*vlx_model::lookup(ctx.index().nodes, bar.n2)];
  auto f = vlx_elements::flexible_frame(ctx.model().option, n1.pos, n2.pos, bar);
  if (!f)
    return Err{AnalysisError(vlx_assembly::AssemblyError::bad_reference(
        vlx_text::format("tendon bar {} local frame: {}", bar_id, f.error().printed())))};
  return std::optional<BarFrame>{BarFrame{&bar, *f}};
}

// A local force and moment at a bar end, as a global nodal force at the
// end's node: carried there through the end's rigid offset (when it has one)
// with the moment of the force about the node.  Without the rounding of the
// bar's roll on the components the model does not have (beta = pi keeps y up
// on a plane bar drawn right to left); a component the axes really have (a
// plane bar rolled out of its plane, any axial force in a grillage, which
// tensioning refuses first) stays, and is refused.
Load nodal(vlx_model::AnalysisOption option, const vlx_elements::LocalFrame& fr, int64_t node,
           const std::optional<vlx_model::Vec3>& offset, double fx, double fy, double mz) {
  const vlx_elements::Vec3d f = vlx_elements::to_global_on(option, fr, vlx_elements::Vec3d(fx, fy, 0.0), 0);
  vlx_elements::Vec3d m = vlx_elements::to_global_on(option, fr, vlx_elements::Vec3d(0.0, 0.0, mz), 3);
  if (offset) {
    const vlx_elements::Vec3d arm = vlx_elements::arm_moment(offset, f);
    for (int c = 0; c < 3; ++c)
      if (vlx_model::dof_active(option, 3 + c)) m[c] += arm[c];
  }
  return vlx_model::NodalForce{node, f[0], f[1], f[2], m[0], m[1], m[2]};
}

}  // namespace

std::optional<std::string> bond_law_fault(const BondLaw& law, double l_bt) {
  if (!(std::isfinite(l_bt) && l_bt > 0.0))
    return vlx_text::format("pretension transmission length l_bt = {} is not strictly positive", l_bt);
  if (law.kind == BondLaw::Kind::Bilineaire) {
    if (!(std::isfinite(law.lg1) && law.lg1 > 0.0 && law.lg1 < l_bt))
      return vlx_text::format("bilinear bond breakpoint lg1 = {} must lie in (0, l_bt = {})", law.lg1, l_bt);
    if (!(law.alpha >= 0.0 && law.alpha <= 1.0))
      return vlx_text::format("bilinear bond ratio alpha = {} must lie in [0, 1]", law.alpha);
  }
  return std::nullopt;
}

Result<std::vector<Load>, PhasingError> tendon_anchor_loads(const PhasingCtx& ctx, const Tendon& t) {
  auto f = frame_of(ctx, t.bar);
  if (!f) return Err{std::move(f).error()};
  std::vector<Load> out;
  if (!*f) return out;
  const auto& fr = (*f)->frame;
  const double p = t.force;
  const auto [s0, s1] = t.anchor_tangents(fr.length);
  const vlx_model::Bar& bar = *(*f)->bar;
  out.push_back(nodal(ctx.model().option, fr, bar.n1, bar.ecc_or, p, p * s0, -p * t.e_start));
  out.push_back(nodal(ctx.model().option, fr, bar.n2, bar.ecc_ex, -p, -p * s1, p * t.e_end));
  return out;
}

Result<std::vector<Load>, PhasingError> tendon_full_load_set(const PhasingCtx& ctx, const Tendon& t,
                                                             const std::optional<PretensionBond>& bond,
                                                             double length) {
  std::vector<Load> out;
  const double w = t.balancing_udl(length);
  if (bond) {
    if (auto reason = bond_law_fault(bond->law, bond->l_bt)) return Err{PhasingError::bond_profile_invalid(t.bar, std::move(*reason))};
    if (bond->state == BenchState::OnBench) return out;
  }
  if (!bond || (!bond->origin_transfer && !bond->extremity_transfer)) {
    vlx_model::BarUniform u;
    u.bar = t.bar;
    u.wy = w;
    u.frame = vlx_model::LoadFrame::Local;
    out.push_back(u);
    auto a = tendon_anchor_loads(ctx, t);
    if (!a) return Err{std::move(a).error()};
    for (auto& l : *a) out.push_back(std::move(l));
    return out;
  }
  // A transferred strand ramping up from at least one free end.
  auto f = frame_of(ctx, t.bar);
  if (!f) return Err{std::move(f).error()};
  if (!*f) return out;
  const auto& fr = (*f)->frame;
  const double L = fr.length;
  const double p = t.force;
  const double f0 = bond->fraction_at(0.0, L), fL = bond->fraction_at(L, L), fm = bond->fraction_at(L / 2.0, L);
  const double f1 = bond->fraction_at(L / 3.0, L), f2 = bond->fraction_at(2.0 * L / 3.0, L);
  const auto [s0, s1] = t.anchor_tangents(L);
  const vlx_model::Bar& bar = *(*f)->bar;
  out.push_back(nodal(ctx.model().option, fr, bar.n1, bar.ecc_or, p * f0, p * fm * s0, -p * fm * t.e_start));
  out.push_back(nodal(ctx.model().option, fr, bar.n2, bar.ecc_ex, -p * fL, -p * fm * s1, p * fm * t.e_end));
  // The force profile P*f as the cubic through xi = 0, 1/3, 2/3, 1; its
  // derivative is the bond shear flow.
  const double d1 = f1 - (2.0 / 3.0 * f0 + 1.0 / 3.0 * fL);
  const double d2 = f2 - (1.0 / 3.0 * f0 + 2.0 / 3.0 * fL);
  const double r = L > 0.0 ? p / L : 0.0;
  const double q0 = r * (fL - f0 + 9.0 * d1 - 4.5 * d2);
  const double qm = r * (fL - f0 - 3.375 * (d1 - d2));
  const double q1 = r * (fL - f0 + 4.5 * d1 - 9.0 * d2);
  if (!(q0 == 0.0 && qm == 0.0 && q1 == 0.0)) {
    vlx_model::BarParabolic b;
    b.bar = t.bar;
    b.wx0 = q0;
    b.wxm = qm;
    b.wx1 = q1;
    b.frame = vlx_model::LoadFrame::Local;
    out.push_back(b);
  }
  if (L > 0.0 && fm != 0.0 && w != 0.0) {
    vlx_model::BarUniform u;
    u.bar = t.bar;
    u.wy = fm * w;
    u.frame = vlx_model::LoadFrame::Local;
    out.push_back(u);
  }
  return out;
}

double tendon_level_stress_coupled(const statics::BarForces& bf, const Tendon& t, bool bonded, double modulus,
                                   double ea, double ei_z, const vlx_model::SectionKind* varying) {
  const vlx_model::Props mid = varying ? vlx_model::props_at(*varying, 0.5) : vlx_model::Props{};
  auto sigma = [&](double xi) {
    double a = ea, i = ei_z;
    if (varying) {
      const vlx_model::Props p = vlx_model::props_at(*varying, xi);
      if (mid.sx != 0.0) a = ea * (p.sx / mid.sx);
      if (mid.iz != 0.0) i = ei_z * (p.iz / mid.iz);
    }
    const double axial = a == 0.0 ? 0.0 : bf.force_at(0, xi) / a;
    const double bending = i == 0.0 ? 0.0 : t.e_at(xi) * bf.force_at(5, xi) / i;
    return axial - bending;
  };
  if (bonded) return modulus * sigma(0.5);
  const double h = std::sqrt(15.0) / 10.0;
  return modulus * (5.0 / 18.0 * sigma(0.5 - h) + 8.0 / 18.0 * sigma(0.5) + 5.0 / 18.0 * sigma(0.5 + h));
}

vlx_base::Status<PhasingError> lose_tendon_force(LiveTendon& live, size_t index, double loss, TendonForceCause cause) {
  const double before = live.tendon.force;
  const double after = before - loss;
  const auto& l = live.losses;
  const double strength = l.fpk > 0.0 && l.ap > 0.0 ? l.fpk * l.ap : 0.0;
  const bool none_left = !(after > 0.0);
  // Only a force the change takes beyond the steel's strength is the
  // event's: one already above it was tensioned so.
  if (none_left || (strength > 0.0 && after > strength && !(before > strength)))
    return Err{PhasingError::tendon_force_rejected(TendonForceRejectKind{
        live.tendon.bar, index, live.t0, before, after, none_left ? 0.0 : strength, cause})};
  live.tendon.force = after;
  return vlx_base::Unit{};
}

std::array<double, 3> effective_rig(const vlx_model::Model& model, const vlx_model::Index& index,
                                    const std::vector<double>& bar_e,
                                    const std::vector<std::array<double, 3>>& rigidities,
                                    const std::map<int64_t, int64_t>& section_overrides, size_t pos) {
  if (!section_overrides.empty()) {
    auto it = section_overrides.find(model.bars[pos].id);
    if (it != section_overrides.end()) {
      auto s = vlx_model::lookup(index.sections, it->second);
      if (!s) vlx_base::panic("ModifySection validated the section id at event time");
      const vlx_model::Props p = vlx_model::props_at(model.sections[*s].kind, 0.5);
      const double e = bar_e[pos];
      return {e * p.sx, e * p.iy, e * p.iz};
    }
  }
  return rigidities[pos];
}

}  // namespace vlx_analysis::phasing
