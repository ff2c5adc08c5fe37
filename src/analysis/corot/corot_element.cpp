// The co-rotational element: the member's natural deformations as
// second-order jets of the end velocities, then the force and tangent in
// rotation-vector DOFs, the rigid arms and the Winkler bed.
#include "analysis/corot/corot_element.hpp"

#include <cmath>
#include <limits>

#include "analysis/corot/jet.hpp"
#include "analysis/corot/rotation.hpp"
#include "assembly/varying_section_stiffness.hpp"
#include "elements/frame_stiffness.hpp"
#include "elements/frame_transform.hpp"
#include "elements/geometric_block.hpp"
#include "elements/local_frame.hpp"
#include "elements/release_op.hpp"
#include "text/format.hpp"

namespace vlx_analysis::corot {
namespace {

using detail::Jet;
using detail::Jet3;

constexpr std::array<int, 7> kNatural{6, 3, 4, 5, 9, 10, 11};

Vec3d block3(const Vec12& q, int at) { return Vec3d(q(at), q(at + 1), q(at + 2)); }

// A vector that turns with the rotation of the end whose spins are the
// velocity components base..base+2: d_c v = E_c x v, d_e d_c v = E_c x (E_e x v).
void turning(Jet3& out, const Vec3d& v, int base) {
  for (int k = 0; k < 3; ++k) out.x[k] = Jet{};
  for (int c = 0; c < 3; ++c) {
    const Vec3d ec = Vec3d::Unit(c);
    const Vec3d dv = ec.cross(v);
    for (int k = 0; k < 3; ++k) out.x[k].g[base + c] = dv(k);
    for (int e = 0; e < 3; ++e) {
      const Vec3d ddv = ec.cross(Vec3d::Unit(e).cross(v));
      for (int k = 0; k < 3; ++k) out.x[k].h[(base + c) * 12 + base + e] = ddv(k);
    }
  }
  for (int k = 0; k < 3; ++k) out.x[k].v = v(k);
}

// out += s * a * b, b turning with the end whose spins start at base; a
// confined to the components ia when `a_on_ia` (the chord direction),
// else general.
void mul_add_turning_on(Jet& out, const Jet& a, bool a_on_ia, const Jet& b, int base, double s) {
  if (!a_on_ia) {
    detail::mul_add_turning(out, a, b, base, s);
    return;
  }
  const std::array<int, 3> ib{base, base + 1, base + 2};
  detail::mul_add_on(out, a, detail::kTranslations, b, ib, s);
}

// (a . b - c . d) / 2, b and d turning with the end whose spins start at base;
// a (c) confined to the translations when a_t (c_t).
void half_difference(Jet& out, const Jet3& a, bool a_t, const Jet3& b, const Jet3& c, bool c_t, const Jet3& d,
                     int base) {
  out = Jet{};
  for (int k = 0; k < 3; ++k) {
    mul_add_turning_on(out, a.x[k], a_t, b.x[k], base, 0.5);
    mul_add_turning_on(out, c.x[k], c_t, d.x[k], base, -0.5);
  }
}

std::optional<CorotInvalid> chart_check(const Vec12& q) {
  for (int at : {3, 9}) {
    const double t = block3(q, at).norm();
    if (t >= kChartLimit) return CorotInvalid{CorotInvalid::Kind::ChartLimit, t};
  }
  return std::nullopt;
}

// The rounding bound of the end forces in end velocities.  The chord
// elongation is formed from the end displacements (its rounding follows
// their size, not the member's); the local rotation measures and the rows
// of b come from frame vectors built on the chord, which is the reference
// chord plus the relative end displacement, so their rounding is relative
// to the chord and not to where the member sits.  Each entry takes only
// the terms it is computed from: a force from the forces' share of every
// row of b, a moment from the moments' share, so the floor of a force does
// not carry a moment's rounding (nor grow with the length unit).
Vec12 force_rounding(const Mat7& k_nat, const Eigen::Matrix<double, 7, 12>& b, const Eigen::Matrix<double, 7, 1>& n,
                     double disp, double bowing) {
  constexpr double eps = std::numeric_limits<double>::epsilon();
  Eigen::Matrix<double, 7, 1> d_err;
  // The elongation is the chord's less the shortening by the bending
  // between the ends, which cancel where the member bends without
  // stretching: each keeps its own rounding.
  d_err(0) = eps * (disp + 4.0 * bowing);
  for (int k = 1; k < 7; ++k) d_err(k) = 2.0 * eps;
  const Eigen::Matrix<double, 7, 1> n_err = k_nat.cwiseAbs() * d_err;
  // The rounding of a row of b is relative to the size of the row's entries
  // of one kind, not to each entry (a force along a direction the chord is
  // normal to still carries the rounding of that direction).
  double b_err[2] = {0.0, 0.0};  // translations, spins
  for (int k = 0; k < 7; ++k)
    for (int kind = 0; kind < 2; ++kind) {
      double m = 0.0;
      for (int a = 0; a < 12; ++a)
        if ((a % 6 >= 3) == (kind == 1)) m = std::max(m, std::fabs(b(k, a)));
      b_err[kind] += 2.0 * eps * std::fabs(n(k)) * m;
    }
  Vec12 out = b.cwiseAbs().transpose() * n_err;
  for (int a = 0; a < 12; ++a) out(a) += b_err[a % 6 >= 3 ? 1 : 0];
  return out;
}

}  // namespace

Mat7 natural_stiffness(const Mat12& k_local) {
  Mat7 k;
  for (int a = 0; a < 7; ++a)
    for (int b = 0; b < 7; ++b) k(a, b) = k_local(kNatural[a], kNatural[b]);
  return k;
}

EvalResult CorotElement::eval_member(const Vec12& q) const {
  if (auto bad = chart_check(q)) return vlx_base::Err{*bad};
  const Vec3d u_i = block3(q, 0), th_i = block3(q, 3), u_j = block3(q, 6), th_j = block3(q, 9);

  // Chord: the reference chord plus the relative end displacement, so that
  // its rounding follows the member and its displacements, not the
  // distance of the member from the origin.
  const Vec3d c0 = x_j - x_i, dd = u_j - u_i;
  const Vec3d cv = c0 + dd;
  const double ln = cv.norm();
  if (ln < 1e-6 * l0) return vlx_base::Err{CorotInvalid{CorotInvalid::Kind::ChordCollapsed, ln / l0}};

  const std::array<double, 5> ci = rot_coeffs(th_i.norm());
  const std::array<double, 5> cj = rot_coeffs(th_j.norm());
  const Mat3 r_i = rotation_of(th_i, ci), r_j = rotation_of(th_j, cj);

  Jet3 c;
  for (int k = 0; k < 3; ++k) {
    c.x[k] = Jet{};
    c.x[k].v = cv(k);
    c.x[k].g[k] = -1.0;
    c.x[k].g[6 + k] = 1.0;
  }
  Jet cc, len, inv_len;
  detail::dot_on(cc, c, c, detail::kTranslations);
  const double s_cc = std::sqrt(cc.v);
  // ln = sqrt(cc) and 1 / ln = cc^(-1/2) with their first two derivatives.
  detail::chain(len, cc, s_cc, 0.5 / s_cc, -0.25 / (s_cc * cc.v));
  detail::chain(inv_len, cc, 1.0 / s_cc, -0.5 / (s_cc * cc.v), 0.75 / (s_cc * cc.v * cc.v));
  Jet3 e1;
  detail::scale_on(e1, c, inv_len, detail::kTranslations);

  // Rotated local axes of both ends.
  Jet3 qi[3], qj[3];
  for (int n = 0; n < 3; ++n) {
    const Vec3d t = axes.row(n).transpose();
    turning(qi[n], r_i * t, 3);
    turning(qj[n], r_j * t, 9);
  }
  // Auxiliary vector and co-rotated frame.
  Jet3 p;
  for (int k = 0; k < 3; ++k) {
    Jet& o = p.x[k];
    o.v = 0.5 * (qi[1].x[k].v + qj[1].x[k].v);
    for (int a = 0; a < 12; ++a) o.g[a] = 0.5 * (qi[1].x[k].g[a] + qj[1].x[k].g[a]);
    for (int a = 0; a < 144; ++a) o.h[a] = 0.5 * (qi[1].x[k].h[a] + qj[1].x[k].h[a]);
  }
  Jet3 h;
  detail::cross_on(h, e1, detail::kTranslations, p, detail::kSpins);
  Jet hh;
  detail::dot(hh, h, h);
  const double hn = std::sqrt(hh.v);
  if (hn < 1e-6) return vlx_base::Err{CorotInvalid{CorotInvalid::Kind::AuxiliaryParallel, hn}};
  Jet inv_h;
  detail::chain(inv_h, hh, 1.0 / hn, -0.5 / (hn * hh.v), 0.75 / (hn * hh.v * hh.v));
  Jet3 e3, e2;
  detail::scale(e3, h, inv_h);
  detail::cross_on(e2, e3, detail::kAll, e1, detail::kTranslations);

  // Local rotation measures: the axial vector of Rr^T Q at each end.
  Jet d[7];
  d[0] = len;
  // ln - l0 without cancellation: (|c0 + D|^2 - |c0|^2) / (ln + l0) with D
  // the relative end displacement.
  d[0].v = (2.0 * c0.dot(dd) + dd.dot(dd)) / (ln + c0.norm());
  for (int end = 0; end < 2; ++end) {
    const Jet3* qa = end == 0 ? qi : qj;
    const int base = end == 0 ? 3 : 9;
    Jet* s = d + 1 + 3 * end;
    half_difference(s[0], e3, false, qa[1], e2, false, qa[2], base);
    half_difference(s[1], e1, true, qa[2], e3, false, qa[0], base);
    half_difference(s[2], e2, false, qa[0], e1, true, qa[1], base);
  }
  const double si = std::sqrt(d[1].v * d[1].v + d[2].v * d[2].v + d[3].v * d[3].v);
  const double sj = std::sqrt(d[4].v * d[4].v + d[5].v * d[5].v + d[6].v * d[6].v);
  const double m = std::max(si, sj);
  if (m > kLocalRotationGuard) return vlx_base::Err{CorotInvalid{CorotInvalid::Kind::LocalRotationTooLarge, m}};

  CorotEval out;
  Eigen::Matrix<double, 7, 1> dv;
  // The reference state carries no deformation: its local rotation
  // measures are rounding residues of the frame construction, set to 0.
  const bool at_rest = q.isZero(0.0);
  for (int k = 0; k < 7; ++k) {
    out.d[k] = at_rest ? 0.0 : d[k].v;
    dv(k) = out.d[k];
  }
  // W = d~^T k_nat d~ / 2, d~ = d but for d~_0 = ubar + d^T g_nat d / 2:
  // the gradient in d is J^T k_nat d~ and the Hessian J^T k_nat J + N g_nat,
  // J = dd~/dd = I + e_0 (g_nat d)^T, N = (k_nat d~)_0.
  const Eigen::Matrix<double, 7, 1> gd = g_nat * dv;
  Eigen::Matrix<double, 7, 1> dt = dv;
  dt(0) += 0.5 * dv.dot(gd);
  const Eigen::Matrix<double, 7, 1> nt = k_nat * dt;
  const double axial = nt(0);
  Eigen::Matrix<double, 7, 1> n = nt + axial * gd;
  n(0) = axial;
  // J^T k_nat J expanded: k_nat + k0 gd^T + gd k0^T + k00 gd gd^T (k0 the
  // first column of k_nat).
  const Eigen::Matrix<double, 7, 1> k0 = k_nat.col(0);
  Mat7 hess = k_nat + axial * g_nat;
  if (!gd.isZero(0.0)) hess += k0 * gd.transpose() + gd * k0.transpose() + k_nat(0, 0) * gd * gd.transpose();

  // Force and tangent in end velocities (translations and spins).
  Eigen::Matrix<double, 7, 12> b;
  for (int k = 0; k < 7; ++k)
    for (int a = 0; a < 12; ++a) b(k, a) = d[k].g[a];
  Vec12 fs = Vec12::Zero();
  for (int a = 0; a < 12; ++a)
    for (int k = 0; k < 7; ++k) fs(a) += n(k) * b(k, a);
  const Eigen::Matrix<double, 7, 12> kb = hess * b;
  Mat12 ks;
  for (int a = 0; a < 12; ++a)
    for (int e = 0; e < 12; ++e) {
      double v = 0.0;
      for (int k = 0; k < 7; ++k) v += b(k, a) * kb(k, e) + n(k) * d[k].h[a * 12 + e];
      ks(a, e) = v;
    }

  // To rotation-vector DOFs: spin = J dtheta at each end, plus the change of
  // J^T m at fixed spin moment m.
  const Mat3 j_i = tangent_of(th_i, ci), j_j = tangent_of(th_j, cj);
  Mat12 pm = Mat12::Identity();
  pm.block<3, 3>(3, 3) = j_i;
  pm.block<3, 3>(9, 9) = j_j;
  out.f = pm.transpose() * fs;
  const double bowing = 0.5 * dv.cwiseAbs().dot(g_nat.cwiseAbs() * dv.cwiseAbs());
  out.rounding = pm.cwiseAbs().transpose() * force_rounding(hess, b, n, u_i.norm() + u_j.norm(), bowing);
  // P^T ks P with P the identity but for J at the spins of each end.
  out.k = ks;
  for (int a = 0; a < 4; ++a) {
    out.k.block<3, 3>(3 * a, 3) = out.k.block<3, 3>(3 * a, 3) * j_i;
    out.k.block<3, 3>(3 * a, 9) = out.k.block<3, 3>(3 * a, 9) * j_j;
  }
  for (int b = 0; b < 4; ++b) {
    out.k.block<3, 3>(3, 3 * b) = j_i.transpose() * out.k.block<3, 3>(3, 3 * b);
    out.k.block<3, 3>(9, 3 * b) = j_j.transpose() * out.k.block<3, 3>(9, 3 * b);
  }
  out.k.block<3, 3>(3, 3) += d_jl_t_g(th_i, block3(fs, 3));
  out.k.block<3, 3>(9, 9) += d_jl_t_g(th_j, block3(fs, 9));

  // The end forces of the member about its chord: the elastic ones of the
  // elongation d~_0 and the end rotations, and the axial force's share
  // (end moments N g d and the shears that balance them).
  Vec12 dl = Vec12::Zero();
  for (int k = 0; k < 7; ++k) dl(kNatural[k]) = dv(k);
  const Vec12 fg = vlx_elements::matvec12(kg_local, dl);
  dl(6) = dt(0);
  out.f_local = vlx_elements::matvec12(k_local, dl);
  if (axial != 0.0) out.f_local += axial * fg;
  return out;
}

namespace {

Vec12 bed_rounding(const Mat12& bed, const Vec12& q) {
  return std::numeric_limits<double>::epsilon() * (bed.cwiseAbs() * q.cwiseAbs());
}

}  // namespace

EvalResult CorotElement::eval(const Vec12& q) const {
  if (!arms) {
    auto r = eval_member(q);
    if (r && foundation) {
      const Vec12 fb = vlx_elements::matvec12(*foundation, q);
      r->f += fb;
      r->k += *foundation;
      r->rounding += bed_rounding(*foundation, q);
      // The end forces carry the bed's share, as the linear bar's do (the
      // bed is not co-rotated: its share is read in the initial axes).
      for (int blk = 0; blk < 4; ++blk) r->f_local.segment<3>(3 * blk) += axes * fb.segment<3>(3 * blk);
    }
    return r;
  }
  if (auto bad = chart_check(q)) return vlx_base::Err{*bad};
  const Vec3d th[2] = {block3(q, 3), block3(q, 9)};
  const Vec3d a[2] = {arms->first, arms->second};
  Vec3d b[2];
  Mat3 jm[2];
  Vec12 qe = q;
  for (int e = 0; e < 2; ++e) {
    const std::array<double, 5> c = rot_coeffs(th[e].norm());
    b[e] = rotation_of(th[e], c) * a[e];
    jm[e] = tangent_of(th[e], c);
    qe.segment<3>(6 * e) += b[e] - a[e];
  }
  auto r = eval_member(qe);
  if (!r) return r;
  CorotEval& ev = *r;
  const Vec12 fe = ev.f;
  Mat12 t = Mat12::Identity();
  for (int e = 0; e < 2; ++e) {
    const Vec3d fu = block3(fe, 6 * e);
    ev.f.segment<3>(6 * e + 3) += jm[e].transpose() * b[e].cross(fu);
    ev.rounding.segment<3>(6 * e + 3).array() += b[e].norm() * ev.rounding.segment<3>(6 * e).sum();
    t.block<3, 3>(6 * e, 6 * e + 3) = -skew(b[e]) * jm[e];
  }
  ev.k = vlx_elements::congruence12(ev.k, t);
  for (int e = 0; e < 2; ++e)
    ev.k.block<3, 3>(6 * e + 3, 6 * e + 3) += arm_geometric(th[e], jm[e], b[e], block3(fe, 6 * e));
  if (foundation) {
    ev.f += vlx_elements::matvec12(*foundation, q);
    ev.k += *foundation;
    ev.rounding += bed_rounding(*foundation, q);
  }
  return r;
}

CorotElement CorotElement::with_releases(const std::vector<int>& released) const {
  if (released.empty()) return *this;
  CorotElement out = *this;
  const vlx_elements::Condensed c = vlx_elements::condense_releases(k_local, released);
  out.k_local = c.k;
  out.k_nat = natural_stiffness(out.k_local);
  out.kg_local = c.op.congruence12(kg_local);
  out.g_nat = natural_stiffness(out.kg_local);
  return out;
}

vlx_base::Result<CorotElement, vlx_assembly::AssemblyError> build_element(const vlx_model::Model& model,
                                                                          const vlx_model::Bar& bar,
                                                                          const vlx_assembly::BarKinematics& kin) {
  auto vec = [](const vlx_model::Vec3& v) { return Vec3d(v.x, v.y, v.z); };
  const vlx_model::Vec3& p1 = model.nodes[kin.n1].pos;
  const vlx_model::Vec3& p2 = model.nodes[kin.n2].pos;
  CorotElement el;
  if (bar.ecc_or || bar.ecc_ex) {
    const vlx_model::Vec3 a_i = bar.ecc_or.value_or(vlx_model::Vec3{});
    const vlx_model::Vec3 a_j = bar.ecc_ex.value_or(vlx_model::Vec3{});
    const vlx_model::Vec3 xi{p1.x + a_i.x, p1.y + a_i.y, p1.z + a_i.z};
    const vlx_model::Vec3 xj{p2.x + a_j.x, p2.y + a_j.y, p2.z + a_j.z};
    auto frame = vlx_elements::local_frame(model.option, xi, xj, bar.beta);
    if (!frame)
      return vlx_base::Err{vlx_assembly::AssemblyError::bad_reference(
          vlx_text::format("bar {} eccentric member chord: {}", bar.id, frame.error().message()))};
    el.x_i = vec(xi);
    el.x_j = vec(xj);
    el.l0 = frame->length;
    el.axes = frame->rotation();
    const auto& props = std::get<vlx_model::SectionConstant>(kin.section_kind()).props;
    el.k_local = vlx_elements::local_stiffness_constant(props, kin.e, kin.g, el.l0);
    el.arms = std::make_pair(vec(a_i), vec(a_j));
  } else {
    el.x_i = vec(p1);
    el.x_j = vec(p2);
    el.l0 = kin.length;
    el.axes = kin.frame;
    el.k_local = kin.k_local();
  }
  const std::vector<int> released = vlx_assembly::released_local_dofs(bar.releases);
  // On a bed the bar record's stiffness is the beam on its foundation: the
  // element co-rotates the bar's own stiffness, and the bed's share (what
  // the foundation adds to it, released as the bar is) stays in global axes.
  std::optional<Mat12> bed;
  if (kin.bed) {
    const Mat12 own = kin.section_kind().index() == 0
                          ? vlx_elements::local_stiffness_constant(
                                std::get<vlx_model::SectionConstant>(kin.section_kind()).props, kin.e, kin.g, kin.length)
                          : vlx_assembly::local_stiffness_varying(kin.section_kind(), kin.e, kin.g, kin.length);
    const Mat12 own_released = released.empty() ? own : vlx_elements::condense_releases(own, released).k;
    bed = kin.k_local() - own_released;
    el.k_local = own_released;
  }
  el.k_nat = natural_stiffness(el.k_local);
  // The kinematics record's stiffness comes condensed already: its
  // elimination condenses the geometric block too (an eccentric bar's
  // stiffness is formed here unreleased and condensed below, both alike).
  el.kg_local = vlx_elements::geometric_stiffness(1.0, el.l0);
  if (!el.arms) el.kg_local = kin.release.congruence12(el.kg_local);
  el.g_nat = natural_stiffness(el.kg_local);
  el = el.with_releases(released);
  if (bed) {
    bool any = false;
    for (int k = 0; k < 144 && !any; ++k) any = !((*bed)(k) == 0.0);
    if (any) el.foundation = vlx_elements::transform_to_global(*bed, kin.frame);
  }
  el.node_i = kin.n1;
  el.node_j = kin.n2;
  el.bar = bar.id;
  return el;
}

}  // namespace vlx_analysis::corot
