// Recovery along a bar and at its ends, checked against independent
// constructions: the exact Euler-Bernoulli solution of a clamped bar under
// polynomial loads (integrated in the test), a shear-flexible cantilever,
// rigid-link kinematics at eccentric ends, a skew roller, projected loads,
// self weight on a tapered section and the superposition of case results;
// end displacements derived on read against stored ones.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <random>
#include <vector>

#include <Eigen/Dense>

#include "analysis/statics/case_recovery.hpp"
#include "analysis/statics/case_span_actions.hpp"
#include "analysis/statics/static_pipeline.hpp"
#include "assembly/load_vectors.hpp"
#include "members.hpp"
#include "model/validate.hpp"

using namespace vlx_analysis;
using namespace vlx_analysis::statics;
using namespace vlx_model;

namespace {

constexpr double kE = 3.0e10;
constexpr double kNu = 0.25;

Props props(double sx, double iy, double iz) {
  Props p;
  p.sx = sx;
  p.ix = 2.0e-3;
  p.iy = iy;
  p.iz = iz;
  return p;
}

Model model_with(AnalysisOption option, SectionKind kind, double rho = 0.0) {
  Model m;
  m.option = option;
  Material mat;
  mat.id = 1;
  mat.e = kE;
  mat.nu = kNu;
  if (rho != 0.0) mat.rho = rho;
  m.materials.push_back(mat);
  m.sections.push_back(Section{1, std::nullopt, std::move(kind)});
  return m;
}

using vlx_members::add_bar;
using vlx_members::add_node;

void support(Model& m, Id node, std::array<bool, 6> blocked, std::optional<double> rot_alpha = std::nullopt) {
  Support s;
  s.node = node;
  s.blocked = blocked;
  s.kind = SupportRigid{};
  s.rot_alpha = rot_alpha;
  m.supports.push_back(s);
}

constexpr std::array<bool, 6> kFixed{true, true, true, true, true, true};

StaticResults solve(const Model& m) {
  auto r = solve_static(m);
  if (!r) ADD_FAILURE() << r.error().message();
  return std::move(r).value();
}

// Polynomial in x, coefficients from degree 0 upward.
using Poly = std::vector<double>;

double eval(const Poly& p, double x) {
  double s = 0.0;
  for (size_t k = p.size(); k-- > 0;) s = s * x + p[k];
  return s;
}
Poly integrate(const Poly& p) {
  Poly out(p.size() + 1, 0.0);
  for (size_t k = 0; k < p.size(); ++k) out[k + 1] = p[k] / static_cast<double>(k + 1);
  return out;
}
Poly derive(const Poly& p) {
  Poly out(p.size() > 1 ? p.size() - 1 : 1, 0.0);
  for (size_t k = 1; k < p.size(); ++k) out[k - 1] = p[k] * static_cast<double>(k);
  return out;
}

// Deflection of a bar clamped at x = 0 and x = L under the load q(x):
// EI v'''' = q with v = v' = 0 at both ends, particular part by fourfold
// integration plus the cubic that meets the four end conditions.
Poly clamped_deflection(const Poly& q, double ei, double L) {
  Poly v = q;
  for (double& c : v) c /= ei;
  for (int k = 0; k < 4; ++k) v = integrate(v);
  v.resize(std::max<size_t>(v.size(), 4), 0.0);
  const Poly dv = derive(v);
  Eigen::Matrix4d a;
  a << 1, 0, 0, 0,  //
      0, 1, 0, 0,   //
      1, L, L * L, L * L * L, 0, 1, 2 * L, 3 * L * L;
  const Eigen::Vector4d rhs(-eval(v, 0.0), -eval(dv, 0.0), -eval(v, L), -eval(dv, L));
  const Eigen::Vector4d c = a.partialPivLu().solve(rhs);
  for (int k = 0; k < 4; ++k) v[k] += c[k];
  return v;
}

// Load polynomial in x of a quadratic in xi = x / L.
Poly in_x(double c0, double c1, double c2, double L) { return {c0, c1 / L, c2 / (L * L)}; }

// A spatial bar clamped at both ends along global X (local axes = global;
// the extremity slides axially),
// with a full-span linear load along local y and x and a parabolic load
// along local z.  Every interior value comes from the span polynomials and
// the end forces, so it must match the exact solution everywhere.
TEST(Recovery, ClampedBarUnderPolynomialLoadsIsExact) {
  const double L = 6.0, A = 0.3, Iy = 4.0e-3, Iz = 9.0e-3;
  Model m = model_with(AnalysisOption::Spatiale, SectionConstant{props(A, Iy, Iz)});
  const Id a = add_node(m, 0, 0, 0), b = add_node(m, L, 0, 0);
  const Id bar = add_bar(m, a, b);
  support(m, a, kFixed);
  support(m, b, {false, true, true, true, true, true});  // axially free
  const double qy1 = -2.0e4, qy2 = 5.0e3, px1 = 1.0e3, px2 = 4.0e3;
  const double qz0 = -1.0e4, qzm = -3.0e4, qz1 = 2.0e3;
  LoadCase lc{1, std::nullopt, {}};
  BarLinear lin;
  lin.bar = bar;
  lin.wx1 = px1;
  lin.wx2 = px2;
  lin.wy1 = qy1;
  lin.wy2 = qy2;
  lc.loads.push_back(lin);
  BarParabolic par;
  par.bar = bar;
  par.wz0 = qz0;
  par.wzm = qzm;
  par.wz1 = qz1;
  lc.loads.push_back(par);
  m.load_cases.push_back(lc);
  const StaticResults r = solve(m);
  const BarForces& f = r.cases[0].bar_forces[0];

  const double eiy = kE * Iy, eiz = kE * Iz;
  // Quadratic through the three parabolic values, in xi.
  const double c1z = 4 * qzm - 3 * qz0 - qz1, c2z = 2 * (qz0 + qz1) - 4 * qzm;
  const Poly qy = in_x(qy1, qy2 - qy1, 0.0, L), qz = in_x(qz0, c1z, c2z, L);
  const Poly v = clamped_deflection(qy, eiz, L), w = clamped_deflection(qz, eiy, L);
  const Poly dv = derive(v), d2v = derive(dv), d3v = derive(d2v);
  const Poly dw = derive(w), d2w = derive(dw), d3w = derive(d2w);
  // Axial, free at x = L: N(x) is the load beyond x.
  const Poly p_int = integrate(in_x(px1, px2 - px1, 0.0, L));

  for (double xi : {0.0, 0.13, 0.5, 0.71, 1.0}) {
    const double x = xi * L;
    const auto d = f.local_disp_at(xi);
    const auto s = f.forces_at(xi);
    EXPECT_NEAR(d[1], eval(v, x), 1e-9 * std::abs(eval(v, 0.5 * L))) << xi;
    EXPECT_NEAR(d[2], eval(w, x), 1e-9 * std::abs(eval(w, 0.5 * L))) << xi;
    EXPECT_NEAR(d[5], eval(dv, x), 1e-12) << xi;   // slope dv/dx
    EXPECT_NEAR(d[4], -eval(dw, x), 1e-12) << xi;  // -dw/dx
    EXPECT_NEAR(s[0], eval(p_int, L) - eval(p_int, x), 1e-6) << xi;
    EXPECT_NEAR(s[5], eiz * eval(d2v, x), 1e-6) << xi;
    EXPECT_NEAR(s[1], -eiz * eval(d3v, x), 1e-6) << xi;
    EXPECT_NEAR(s[4], -eiy * eval(d2w, x), 1e-6) << xi;
    EXPECT_NEAR(s[2], -eiy * eval(d3w, x), 1e-6) << xi;
    EXPECT_EQ(s[3], -f.f_local[3]);
  }
  // The span polynomials hold the loads in local axes.
  const std::array<double, 9> span{px1, px2 - px1, 0.0, qy1, qy2 - qy1, 0.0, qz0, c1z, c2z};
  for (size_t k = 0; k < 9; ++k) EXPECT_DOUBLE_EQ(f.span_load[k], span[k]) << k;
}

// A cantilever whose section has shear areas: the tip and every interior
// deflection add P x / (G As) to the bending deflection.
TEST(Recovery, ShearFlexibleCantilever) {
  const double L = 2.5, A = 0.2, Iz = 1.5e-3, Iy = 8.0e-4, As = 0.16, P = -4.0e5;
  Props p = props(A, Iy, Iz);
  p.sy = As;
  p.sz = As;
  Model m = model_with(AnalysisOption::Spatiale, SectionConstant{p});
  const Id a = add_node(m, 0, 0, 0), b = add_node(m, L, 0, 0);
  const Id bar = add_bar(m, a, b);
  support(m, a, kFixed);
  m.load_cases.push_back(LoadCase{1, std::nullopt, {NodalForce{b, 0, P, 2 * P, 0, 0, 0}}});
  const StaticResults r = solve(m);
  const double ei_z = kE * Iz, ei_y = kE * Iy, ga = kE / (2 * (1 + kNu)) * As;
  const BarForces& f = r.cases[0].bar_forces[0];
  EXPECT_DOUBLE_EQ(f.gasy, ga);
  EXPECT_DOUBLE_EQ(f.gasz, ga);
  const double tip = P * L * L * L / (3 * ei_z) + P * L / ga;
  EXPECT_NEAR(*r.node_disp(0, b, 1), tip, 1e-10 * std::abs(tip));
  for (double xi : {0.25, 0.5, 0.9}) {
    const double x = xi * L;
    const auto d = f.local_disp_at(xi);
    const double v = P * x * x * (3 * L - x) / (6 * ei_z) + P * x / ga;
    const double tz = P * (2 * L * x - x * x) / (2 * ei_z) + P / ga;
    const double w = 2 * P * x * x * (3 * L - x) / (6 * ei_y) + 2 * P * x / ga;
    const double ty = -(2 * P * (2 * L * x - x * x) / (2 * ei_y) + 2 * P / ga);
    EXPECT_NEAR(d[1], v, 1e-10 * std::abs(v)) << xi;
    EXPECT_NEAR(d[5], tz, 1e-10 * std::abs(tz)) << xi;
    EXPECT_NEAR(d[2], w, 1e-10 * std::abs(w)) << xi;
    EXPECT_NEAR(d[4], ty, 1e-10 * std::abs(ty)) << xi;
  }
  (void)bar;
}

// d_local holds the displacements of the offset bar ends: node translation
// plus node rotation crossed with the rigid link, in local axes.
TEST(Recovery, EccentricEndsMoveWithTheirNodes) {
  const double L = 4.0;
  Model m = model_with(AnalysisOption::Spatiale, SectionConstant{props(0.1, 1e-3, 2e-3)});
  const Id a = add_node(m, 0, 0, 0), b = add_node(m, L, 0, 0);
  const Id bar = add_bar(m, a, b);
  const Vec3 eo{0.0, 0.2, -0.5}, ee{0.1, -0.3, 0.4};
  m.bars[0].ecc_or = eo;
  m.bars[0].ecc_ex = ee;
  support(m, a, kFixed);
  m.load_cases.push_back(LoadCase{1, std::nullopt, {NodalForce{b, 2e5, -1e5, 3e5, 4e4, -2e4, 1e4}}});
  const StaticResults r = solve(m);
  const BarForces& f = r.cases[0].bar_forces[0];
  // The local frame is that of the flexible part, from offset end to offset
  // end (z is global Z made normal to it, y = z x x), and so is the length.
  const Eigen::Vector3d chord = Eigen::Vector3d(L + ee.x, ee.y, ee.z) - Eigen::Vector3d(eo.x, eo.y, eo.z);
  EXPECT_NEAR(f.length, chord.norm(), 1e-15 * L);
  Eigen::Matrix3d rot;
  rot.row(0) = chord.normalized();
  rot.row(2) = (Eigen::Vector3d::UnitZ() - chord.normalized().z() * chord.normalized()).normalized();
  rot.row(1) = Eigen::Vector3d(rot.row(2)).cross(Eigen::Vector3d(rot.row(0)));
  auto end_disp = [&](Id node, const Vec3& e) {
    const size_t p = static_cast<size_t>(node - 1);
    const auto& u = r.cases[0].u_full;
    const Eigen::Vector3d t(u[6 * p], u[6 * p + 1], u[6 * p + 2]), th(u[6 * p + 3], u[6 * p + 4], u[6 * p + 5]);
    return std::pair{Eigen::Vector3d(rot * (t + th.cross(Eigen::Vector3d(e.x, e.y, e.z)))),
                     Eigen::Vector3d(rot * th)};
  };
  const auto [te, re] = end_disp(b, ee);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(f.d_local[6 + k], te[k], 1e-15 + 1e-12 * te.norm()) << k;
    EXPECT_NEAR(f.d_local[9 + k], re[k], 1e-15 + 1e-12 * re.norm()) << k;
    EXPECT_EQ(f.d_local[k], 0.0);
  }
  EXPECT_NE(te.norm(), 0.0);
  (void)bar;
}

// A roller whose support frame is turned by alpha about Z blocks only the
// turned x' direction: the reaction at it is along x' and its displacement
// normal to x', both read in global axes.
TEST(Recovery, SkewRollerReactionsAndDisplacementsAreGlobal) {
  const double L = 5.0, alpha = std::numbers::pi / 6;
  Model m = model_with(AnalysisOption::Plane, SectionConstant{props(0.05, 1e-3, 1e-3)});
  const Id a = add_node(m, 0, 0, 0), b = add_node(m, L, 0, 0), c = add_node(m, L, 3.0, 0);
  add_bar(m, a, b);
  add_bar(m, b, c);
  support(m, a, {true, true, false, false, false, true});
  support(m, c, {true, false, false, false, false, false}, alpha);
  const double fx = 3e4, fy = -7e4;
  m.load_cases.push_back(LoadCase{1, std::nullopt, {NodalForce{b, fx, fy, 0, 0, 0, 0}}});
  const StaticResults r = solve(m);
  const double ca = std::cos(alpha), sa = std::sin(alpha);
  const double rx = *r.reaction(0, c, 0), ry = *r.reaction(0, c, 1);
  const double ux = *r.node_disp(0, c, 0), uy = *r.node_disp(0, c, 1);
  const double scale = std::hypot(fx, fy);
  EXPECT_GT(std::hypot(rx, ry), 1e-3 * scale);
  EXPECT_NEAR(-sa * rx + ca * ry, 0.0, 1e-9 * scale);  // no component normal to x'
  EXPECT_NEAR(ca * ux + sa * uy, 0.0, 1e-12);           // no movement along x'
  EXPECT_GT(std::hypot(ux, uy), 1e-9);
  EXPECT_NEAR(*r.reaction(0, a, 0) + rx + fx, 0.0, 1e-9 * scale);
  EXPECT_NEAR(*r.reaction(0, a, 1) + ry + fy, 0.0, 1e-9 * scale);
}

// A projected density on an inclined bar acts on its horizontal projection:
// the global load is scaled by the sine of its angle to the bar before it
// is turned into local axes.
TEST(Recovery, ProjectedLoadSpanPolynomials) {
  const double theta = 0.6, L = 7.0, q = 1.2e4;
  Model m = model_with(AnalysisOption::Plane, SectionConstant{props(0.05, 1e-3, 1e-3)});
  const Id a = add_node(m, 0, 0, 0), b = add_node(m, L * std::cos(theta), L * std::sin(theta), 0);
  const Id bar = add_bar(m, a, b);
  support(m, a, {true, true, false, false, false, false});
  support(m, b, {false, true, false, false, false, false});
  m.load_cases.push_back(LoadCase{1, std::nullopt, {BarUniform{bar, 0.0, -q, 0.0, LoadFrame::Projected}}});
  m.load_cases.push_back(LoadCase{2, std::nullopt, {BarUniform{bar, 0.0, -q, 0.0, LoadFrame::Global}}});
  const StaticResults r = solve(m);
  const auto& proj = r.cases[0].bar_forces[0].span_load;
  const auto& glob = r.cases[1].bar_forces[0].span_load;
  const double c = std::cos(theta), s = std::sin(theta);
  EXPECT_NEAR(proj[0], -q * c * s, 1e-9 * q);
  EXPECT_NEAR(proj[3], -q * c * c, 1e-9 * q);
  EXPECT_NEAR(glob[0], -q * s, 1e-9 * q);
  EXPECT_NEAR(glob[3], -q * c, 1e-9 * q);
  // Simply supported: the midspan moment is the projected load's q (L cos)^2 / 8.
  EXPECT_NEAR(r.cases[0].bar_forces[0].force_at(5, 0.5), q * (L * c) * (L * c) / 8, 1e-9 * q * L * L);
  // Vertical reactions carry the projected total q L cos theta.
  EXPECT_NEAR(*r.reaction(0, a, 1) + *r.reaction(0, b, 1), q * L * c, 1e-9 * q * L);
}

// Self weight on a tapered cantilever: the weight per length follows the
// linearly varying area, and the statically determinate internal forces are
// those of that linear load everywhere along the bar.
TEST(Recovery, SelfWeightOnTaperedCantilever) {
  const double L = 8.0, a0 = 0.6, a1 = 0.2, rho = 2500.0, g = 9.81;
  SectionVarLin sec;
  sec.or_ = props(a0, 0.02, 0.05);
  sec.ex = props(a1, 0.004, 0.01);
  sec.axis = 'z';
  Model m = model_with(AnalysisOption::Plane, sec, rho);
  const Id a = add_node(m, 0, 0, 0), b = add_node(m, L, 0, 0);
  add_bar(m, a, b);
  support(m, a, {true, true, false, false, false, true});
  m.load_cases.push_back(LoadCase{1, std::nullopt, {SelfWeight{0.0, -g, 0.0}}});
  const StaticResults r = solve(m);
  const BarForces& f = r.cases[0].bar_forces[0];
  const double w0 = -rho * g * a0, w1 = -rho * g * a1;  // local y load at the two ends
  EXPECT_NEAR(f.span_load[3], w0, 1e-9 * std::abs(w0));
  EXPECT_NEAR(f.span_load[4], w1 - w0, 1e-9 * std::abs(w0));
  for (double xi : {0.0, 0.3, 0.75}) {
    // Free length beyond x, carrying w(t) = w0 + (w1 - w0) t / L.
    const double x = xi * L, lf = L - x;
    const double wx = w0 + (w1 - w0) * xi;
    const double total = lf * (wx + w1) / 2;                    // resultant of the free part
    const double arm = lf * (wx + 2 * w1) / (3 * (wx + w1));     // its distance from x
    EXPECT_NEAR(f.force_at(1, xi), total, 1e-8 * std::abs(w0) * L) << xi;
    EXPECT_NEAR(f.force_at(5, xi), total * arm, 1e-8 * std::abs(w0) * L * L) << xi;
  }
  EXPECT_NEAR(*r.reaction(0, a, 1), -(w0 + w1) / 2 * L, 1e-9 * std::abs(w0) * L);
}

// Superposition of case results: shape and superposability decide whether
// a combination exists; one unit term reproduces its case.
TEST(Recovery, CombineCaseResults) {
  Model m = model_with(AnalysisOption::Plane, SectionConstant{props(0.05, 1e-3, 1e-3)});
  const Id a = add_node(m, 0, 0, 0), b = add_node(m, 3, 0, 0);
  const Id bar = add_bar(m, a, b);
  support(m, a, {true, true, false, false, false, true});
  m.load_cases.push_back(LoadCase{7, std::nullopt, {NodalForce{b, 1e3, -2e3, 0, 0, 0, 0}}});
  m.load_cases.push_back(LoadCase{8, std::nullopt, {BarUniform{bar, 0.0, -5e2, 0.0, LoadFrame::Local}}});
  const StaticResults r = solve(m);
  const CaseResult& c0 = r.cases[0];
  const CaseResult& c1 = r.cases[1];

  auto one = combine_caseresults({{&c0, 1.0}});
  ASSERT_TRUE(one);
  EXPECT_EQ(one->case_id, -1);
  CaseResult expect = c0.clone();
  expect.case_id = -1;
  EXPECT_EQ(*one, expect);

  auto sum = combine_caseresults({{&c0, 2.0}, {&c1, -0.5}});
  ASSERT_TRUE(sum);
  for (size_t k = 0; k < c0.u_full.size(); ++k) {
    EXPECT_EQ(sum->u_full[k], 0.0 + 2.0 * c0.u_full[k] + -0.5 * c1.u_full[k]);
    EXPECT_EQ(sum->reactions[k], 0.0 + 2.0 * c0.reactions[k] + -0.5 * c1.reactions[k]);
  }
  EXPECT_EQ(sum->bar_forces[0].span_load[3], -0.5 * -5e2);
  const double m_sum = 2.0 * c0.bar_forces[0].force_at(5, 0.4) - 0.5 * c1.bar_forces[0].force_at(5, 0.4);
  EXPECT_NEAR(sum->bar_forces[0].force_at(5, 0.4), m_sum, 1e-12 * std::abs(m_sum));

  CaseResult frozen = c1.clone();
  frozen.non_superposable = true;
  CaseResult renamed = c1.clone();
  BarForces other = renamed.bar_forces[0];
  other.bar = 99;
  renamed.bar_forces.set(0, other);
  CaseResult shorter = c1.clone();
  shorter.reactions.pop_back();
  EXPECT_FALSE(combine_caseresults({}));
  EXPECT_FALSE(combine_caseresults({{&c0, 1.0}, {&frozen, 1.0}}));
  EXPECT_FALSE(combine_caseresults({{&c0, 1.0}, {&renamed, 1.0}}));
  EXPECT_FALSE(combine_caseresults({{&c0, 1.0}, {&shorter, 1.0}}));
}

// A concentrated load alone leaves the span polynomials at zero; between the
// ends the moment is the parabola of the end shears spread over the span.
TEST(Recovery, ConcentratedLoadActsThroughEndForcesOnly) {
  const double L = 4.0, P = -1e4;
  Model m = model_with(AnalysisOption::Plane, SectionConstant{props(0.05, 1e-3, 1e-3)});
  const Id a = add_node(m, 0, 0, 0), b = add_node(m, L, 0, 0);
  const Id bar = add_bar(m, a, b);
  support(m, a, {true, true, false, false, false, true});
  support(m, b, {false, true, false, false, false, true});
  BarConcentrated pc;
  pc.bar = bar;
  pc.at = 0.25;
  pc.fy = P;
  m.load_cases.push_back(LoadCase{1, std::nullopt, {pc}});
  const StaticResults r = solve(m);
  const BarForces& f = r.cases[0].bar_forces[0];
  for (double v : f.span_load) EXPECT_EQ(v, 0.0);
  const double xi = 0.6;
  const auto& e = f.f_local;
  EXPECT_DOUBLE_EQ(f.force_at(5, xi), xi * e[11] - (1 - xi) * e[5] + 0.5 * L * xi * (1 - xi) * (e[1] + e[7]));
  // The end forces are those of a clamped-clamped bar under P at L/4.
  const double aa = 0.25 * L, bb = 0.75 * L;
  EXPECT_NEAR(-e[5], P * aa * bb * bb / (L * L), 1e-9 * std::abs(P) * L);
  EXPECT_NEAR(e[11], P * aa * aa * bb / (L * L), 1e-9 * std::abs(P) * L);
}

// The pipeline's cases derive their end displacements from the node
// displacements on read (released ends keep theirs): every record has the
// bits of a recovery that stores them, through offsets, releases, a skew
// support and span loads.  A write through a copy stores that copy's
// blocks without touching the original, and the derived values stay those
// of the solve when the case's node displacements change afterwards.
TEST(Recovery, DerivedEndDisplacementsKeepTheStoredBits) {
  Model m = model_with(AnalysisOption::Spatiale, SectionConstant{props(0.08, 1e-3, 2e-3)}, 2500.0);
  const Id a = add_node(m, 0, 0, 0), b = add_node(m, 4, 0.5, 0.3), c = add_node(m, 7, 3, -0.4),
           d = add_node(m, 9, 3.5, 1.0);
  const Id ab = add_bar(m, a, b), bc = add_bar(m, b, c);
  add_bar(m, c, d);
  m.bars[0].ecc_or = Vec3{0.0, 0.2, -0.5};
  m.bars[0].ecc_ex = Vec3{0.1, -0.3, 0.4};
  m.bars[1].releases = EndReleases{false, true, true, false};
  support(m, a, kFixed);
  support(m, d, {true, true, true, false, false, false}, 0.4);
  m.load_cases.push_back(LoadCase{1, std::nullopt,
                                  {NodalForce{c, 2e4, -1e4, 3e4, 4e3, -2e3, 1e3},
                                   BarUniform{bc, 1e3, -2e3, 5e2, LoadFrame::Global}, SelfWeight{0, 0, -9.81}}});
  m.load_cases.push_back(LoadCase{2, std::nullopt, {BarUniform{ab, 0, 0, -3e3, LoadFrame::Local}}});
  auto index = validate(m);
  ASSERT_TRUE(index.ok());
  auto pipe = StaticPipeline::build_prevalidated(m, *index);
  ASSERT_TRUE(pipe.ok());

  const auto unreleased = released_bar_copies(pipe->bars());
  ASSERT_FALSE(unreleased.empty());
  const RecoveryFrame stored_frame{pipe->index(), pipe->dof_map(), pipe->node_rotations(), pipe->bars(), unreleased};
  const SelfWeightTable weights(pipe->bars(), m.load_cases);
  const auto standing = standing_span_bars(m, pipe->bars());
  for (size_t k = 0; k < m.load_cases.size(); ++k) {
    auto one = pipe->solve_case(m.load_cases[k]);
    ASSERT_TRUE(one.ok());
    auto result = pipe->recover_case_result(m, m.load_cases[k], *one);
    ASSERT_TRUE(result.ok());
    const CaseResult& derived = *result;
    ASSERT_TRUE(derived.bar_forces.derives_d_local());
    const CaseResult stored = recover_solved_case(stored_frame, m, m.load_cases[k], one->solution.col(0),
                                                  one->loads.full, one->loads.bar_end_loads, one->loads.imposed,
                                                  weights, standing);
    ASSERT_FALSE(stored.bar_forces.derives_d_local());
    ASSERT_EQ(stored.bar_forces.size(), 3u);
    for (size_t bar = 0; bar < 3; ++bar) {
      const BarForces x = derived.bar_forces[bar], y = stored.bar_forces[bar];
      EXPECT_EQ(std::memcmp(&x.d_local, &y.d_local, sizeof x.d_local), 0) << k << " " << bar;
      EXPECT_EQ(std::memcmp(&x.f_local, &y.f_local, sizeof x.f_local), 0) << k << " " << bar;
    }
    EXPECT_EQ(derived, stored);
    // The released ends turn apart from their nodes: those blocks are kept.
    const auto from_nodes = local_end_displacements(bar_placements(pipe->bars())->bars[1], derived.u_full.data());
    const auto kept = derived.bar_forces.d_local(1);
    EXPECT_EQ(kept[0], from_nodes[0]);
    if (k == 0) { EXPECT_NE(kept[5], from_nodes[5]); }
  }

  auto solved = pipe->solve_cases(m, m.load_cases);
  ASSERT_TRUE(solved.ok());
  const CaseResult& original = solved->cases[0];
  CaseResult copy = original.clone();
  copy.bar_forces.d_local(2)[3] = 7.0;
  EXPECT_FALSE(copy.bar_forces.derives_d_local());
  EXPECT_TRUE(original.bar_forces.derives_d_local());
  EXPECT_NE(original.bar_forces.d_local(2)[3], 7.0);
  for (size_t bar = 0; bar < 2; ++bar) EXPECT_EQ(copy.bar_forces.d_local(bar), original.bar_forces.d_local(bar));
  EXPECT_FALSE(copy == original);

  CaseResult moved = original.clone();
  const auto before = moved.bar_forces.d_local(0);
  for (double& v : moved.u_full) v += 1.0;
  EXPECT_EQ(moved.bar_forces.d_local(0), before);
}

// The cases of one solve read their end displacements from the solution
// block they share, not from a copy of their node displacements: every
// record has the bits of a recovery that stores them, from the case's own
// node displacements, at plain bars, an offset bar, a released bar, the bars
// of a skew support and those of a support that a case moves.
TEST(Recovery, CasesSolvedTogetherReadTheirEndDisplacementsFromTheSolution) {
  Model m = model_with(AnalysisOption::Spatiale, SectionConstant{props(0.08, 1e-3, 2e-3)}, 2500.0);
  const Id a = add_node(m, 0, 0, 0), b = add_node(m, 4, 0.5, 0.3), c = add_node(m, 7, 3, -0.4),
           d = add_node(m, 9, 3.5, 1.0), e = add_node(m, 11, 1.0, 0.2), f = add_node(m, 14, 2.0, 0.5);
  const Id ab = add_bar(m, a, b), bc = add_bar(m, b, c);
  add_bar(m, c, d);
  add_bar(m, c, e);
  add_bar(m, e, f);
  m.bars[0].ecc_or = Vec3{0.0, 0.2, -0.5};
  m.bars[1].releases = EndReleases{false, true, true, false};
  support(m, a, kFixed);
  support(m, d, {true, true, true, false, false, false}, 0.4);
  support(m, f, {false, false, true, false, false, false});
  SupportDisp settle;
  settle.node = a;
  settle.d[2] = -0.01;
  settle.d[3] = 2e-3;
  m.load_cases.push_back(LoadCase{1, std::nullopt,
                                  {NodalForce{e, 2e4, -1e4, 3e4, 4e3, -2e3, 1e3},
                                   BarUniform{bc, 1e3, -2e3, 5e2, LoadFrame::Global}, SelfWeight{0, 0, -9.81}}});
  m.load_cases.push_back(LoadCase{2, std::nullopt, {settle, BarUniform{ab, 0, 0, -3e3, LoadFrame::Local}}});
  m.load_cases.push_back(LoadCase{3, std::nullopt, {SelfWeight{0, 0, -9.81}}});
  auto index = validate(m);
  ASSERT_TRUE(index.ok());
  auto pipe = StaticPipeline::build_prevalidated(m, *index);
  ASSERT_TRUE(pipe.ok());
  auto solved = pipe->solve_cases(m, m.load_cases);
  ASSERT_TRUE(solved.ok());
  const auto unreleased = released_bar_copies(pipe->bars());
  const RecoveryFrame stored_frame{pipe->index(), pipe->dof_map(), pipe->node_rotations(), pipe->bars(), unreleased};
  const SelfWeightTable weights(pipe->bars(), m.load_cases);
  const auto standing = standing_span_bars(m, pipe->bars());
  for (size_t k = 0; k < m.load_cases.size(); ++k) {
    SCOPED_TRACE(k);
    const CaseResult& derived = solved->cases[k];
    ASSERT_TRUE(derived.bar_forces.derives_d_local());
    auto lv = vlx_assembly::assemble_loads(m.load_cases[k], pipe->index(), pipe->bars(), pipe->dof_map(),
                                           pipe->node_rotations());
    ASSERT_TRUE(lv.ok());
    const CaseResult stored = recover_displaced_case(
        stored_frame, m, m.load_cases[k], derived.u_full, lv->full, [&](size_t bar) { return lv->bar_end_loads[bar]; },
        weights, standing);
    for (size_t bar = 0; bar < stored.bar_forces.size(); ++bar) {
      const BarForces x = derived.bar_forces[bar], y = stored.bar_forces[bar];
      EXPECT_EQ(std::memcmp(&x.d_local, &y.d_local, sizeof x.d_local), 0) << bar;
      EXPECT_EQ(std::memcmp(&x.f_local, &y.f_local, sizeof x.f_local), 0) << bar;
    }
    EXPECT_EQ(derived, stored);
  }
  // The settlement moves the first bar's origin: its end displacements are
  // the moved ones.
  EXPECT_NE(solved->cases[1].bar_forces.d_local(0)[2], 0.0);
  // A copy whose node displacements change reads the solve's end
  // displacements still.
  CaseResult copy = solved->cases[0].clone();
  const auto before = copy.bar_forces.d_local(3);
  for (double& v : copy.u_full) v += 1.0;
  EXPECT_EQ(copy.bar_forces.d_local(3), before);
}

}  // namespace

namespace {

// The elastic end forces, the end displacements in local axes and the forces
// at the nodes are formed without the linear-algebra library's products;
// other readers (envelopes, influence lines, time histories) form them with
// it, and stored results hold its bits, so both must give the same bits,
// whatever the signs and magnitudes of the end displacements: through
// offsets, releases and a bed, and on turns of any matrix.
TEST(Recovery, EndForcesAreTheLibraryProductBitForBit) {
  using vlx_elements::Mat3;
  using vlx_elements::Vec12;
  Model m = model_with(AnalysisOption::Spatiale, SectionConstant{props(0.08, 1e-3, 2e-3)}, 2500.0);
  const Id a = add_node(m, 0, 0, 0), b = add_node(m, 4, 0.5, 0.3), c = add_node(m, 7, 3, -0.4),
           d = add_node(m, 9, 3.5, 1.0);
  add_bar(m, a, b);
  add_bar(m, b, c);
  add_bar(m, c, d);
  m.bars[0].ecc_or = Vec3{0.0, 0.2, -0.5};
  m.bars[1].releases = EndReleases{false, true, true, false};
  m.bars[2].soil = SoilProps{1e6, 2e7, 3e7, 5e5};
  support(m, a, kFixed);
  auto index = validate(m);
  ASSERT_TRUE(index.ok());
  auto pipe = StaticPipeline::build_prevalidated(m, *index);
  ASSERT_TRUE(pipe.ok());
  // What the library's products give, as recovery formed them before.
  auto library = [](const Mat3& frame, const vlx_elements::Mat12* ecc, const vlx_elements::Mat12& k, const Vec12& u) {
    const Vec12 d = ecc ? Vec12(*ecc * u) : u;
    BarRecovery r;
    for (int blk = 0; blk < 4; ++blk) r.d_local.segment<3>(3 * blk) = frame * d.segment<3>(3 * blk);
    r.f_e = k * r.d_local;
    Vec12 g;
    for (int blk = 0; blk < 4; ++blk) g.segment<3>(3 * blk) = frame.transpose() * r.f_e.segment<3>(3 * blk);
    r.g = ecc ? Vec12(ecc->transpose() * g) : g;
    return r;
  };
  auto same = [](const Vec12& x, const Vec12& y) { return std::memcmp(x.data(), y.data(), sizeof(double) * 12) == 0; };
  std::mt19937_64 rng(77);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  auto displacements = [&](int trial) {
    Vec12 u;
    for (int k = 0; k < 12; ++k) {
      const double scale = (k % 6) < 3 ? 1e-2 : 1e-4;
      u[k] = trial % 7 == k % 7 ? (trial % 2 ? -0.0 : 0.0) : scale * unit(rng) * std::pow(10.0, trial % 5 - 2);
    }
    return u;
  };
  for (int trial = 0; trial < 200; ++trial)
    for (const auto& bk : pipe->bars()) {
      const Vec12 u = displacements(trial);
      const BarRecovery rec = recover_bar_forces(bk, u);
      const BarRecovery want = library(bk.frame, bk.ecc_transform.get(), bk.k_local(), u);
      EXPECT_TRUE(same(rec.d_local, want.d_local)) << trial << " " << bk.bar;
      EXPECT_TRUE(same(rec.f_e, want.f_e)) << trial << " " << bk.bar;
      EXPECT_TRUE(same(rec.g, want.g)) << trial << " " << bk.bar;
    }
  // A frame element's stiffness keeps stretching, twisting and the two
  // bending planes apart, with releases and on a bed too: the product that
  // leaves out the zeros between them gives the whole product's bits.
  for (const auto& bk : pipe->bars()) {
    ASSERT_TRUE(families_apart(bk.k_local())) << bk.bar;
    for (int trial = 0; trial < 500; ++trial) {
      const Vec12 u = displacements(trial);
      BarRecovery whole, apart;
      recover_plain_bar(bk, u.data(), whole.d_local.data(), whole.f_e.data(), whole.g.data(), false);
      recover_plain_bar(bk, u.data(), apart.d_local.data(), apart.f_e.data(), apart.g.data(), true);
      ASSERT_TRUE(same(whole.f_e, apart.f_e)) << trial << " " << bk.bar;
      ASSERT_TRUE(same(whole.g, apart.g)) << trial << " " << bk.bar;
    }
  }
  vlx_elements::Mat12 coupled = pipe->bars()[1].k_local();
  coupled(1, 2) = 1.0;
  EXPECT_FALSE(families_apart(coupled));
  // The turns alone, on matrices of mixed magnitudes with zeros.
  const vlx_elements::Mat12 k = pipe->bars()[1].k_local();
  for (int trial = 0; trial < 20000; ++trial) {
    Mat3 frame;
    for (int e = 0; e < 9; ++e)
      frame.data()[e] = (trial + e) % 11 == 0 ? 0.0 : unit(rng) * std::pow(10.0, static_cast<int>(rng() % 7) - 3);
    const Vec12 u = displacements(trial);
    const BarRecovery want = library(frame, nullptr, k, u);
    Vec12 d_local, back;
    turn_to_local(frame, u.data(), d_local.data());
    turn_to_global(frame, want.f_e.data(), back.data());
    ASSERT_TRUE(same(d_local, want.d_local)) << trial;
    ASSERT_TRUE(same(back, want.g)) << trial;
  }
}

}  // namespace
