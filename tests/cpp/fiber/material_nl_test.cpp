// The material-nonlinear solve: elastic fibre bars against the linear static
// solve and the cantilever closed form, a yielding cantilever against its
// plastic moment, the zero load, the stations reported, and the refusals in
// the order they are checked.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "analysis/statics/static_pipeline.hpp"
#include "fiber/matnl.hpp"
#include "fiber_grids.hpp"
#include "members.hpp"

namespace {

namespace mn = vlx_fiber::matnl;
namespace fr = vlx_fiber::frame;
namespace eng = vlx_fiber::engine;
namespace vm = vlx_model;
using vlx_fiber::ambient::AmbientLaw;

// Modulus, width and depth of the elastic section, in N and m.
constexpr double kE = 3e10, kB = 0.3, kH = 0.5;

// Section properties summed from the fibres, so the linear bars and the
// elastic fibre bars carry the same rigidities.
vm::Props props_of(const eng::Fibers& f) {
  // Summing the fibres matters because lumped areas are less stiff than the solid rectangle: ten
  // equal layers lumped at their centres give only 99 percent of b h^3 / 12. With the closed-form
  // inertia the tight comparisons below would fail.
  vm::Props p;
  for (const auto& x : f) {
    p.sx += x.area;
    p.iz += x.area * x.y * x.y;
    p.iy += x.area * x.z * x.z;
  }
  // Fibres carry axial strain only and say nothing about torsion, so the constant is simply given.
  // Both solves read it from the same model, so its value does not affect their agreement.
  p.ix = 2.5e-3;
  return p;
}

using vlx_members::bar;
using vlx_members::clamp;

vm::Model base_model(const eng::Fibers& fibers) { return vlx_members::one_section(props_of(fibers), kE, 0.2); }

// A cantilever along X, fixed at node 1, tip node 2.
vm::Model cantilever(const eng::Fibers& fibers, double l, const vm::NodalForce& tip) {
  // One bar of length l and one load case holding a single nodal force. Results store six
  // components per node, so the tip's values start at index 6.
  auto m = base_model(fibers);
  vlx_members::line_along_x(m, 1, l);
  m.supports = {clamp(1)};
  m.load_cases = {{1, std::nullopt, {tip}}};
  return m;
}

// Gauss-Lobatto places stations at both bar ends, so the fixed-end section is sampled directly.
// The two trailing zeros belong to the Concentrated rule, which sets them in the hinge test below.
mn::FiberBarSpec spec(vm::Id bar, const eng::Fibers& fibers, const AmbientLaw& law, unsigned points = 5) {
  return {{fr::StationRule::Kind::GaussLobatto, points, 0.0, 0.0}, fibers, {law}, bar};
}

// The yield stress of 1e30 is out of reach, so the bars go through the full fibre machinery and
// still have to give the linear answer.
AmbientLaw elastic() { return AmbientLaw::bilinear(kE, 1e30, std::nullopt).value(); }

// Solves the same frame with the linear static solver and with the nonlinear one, first with no
// fibre bars and then with three. A failure in the first set points to the global solve, one in
// the second alone to the fibre element.
TEST(MaterialNl, ElasticFibreBarsMatchTheLinearSolve) {
  const auto fibers = vlx_test::rectangle_grid(kB, kH, 6, 10);
  // A three-dimensional frame: two portal columns, a beam, a second column
  // out of the plane and a beam to it; every column base fixed.
  auto m = base_model(fibers);
  m.nodes = {{1, {0, 0, 0}}, {2, {0, 0, 4}}, {3, {5, 0, 4}}, {4, {5, 0, 0}}, {5, {5, 3, 4}}, {6, {5, 3, 0}}};
  // Bars 1, 3 and 5 are columns and run from base to top; bars 2 and 4 are the beams.
  m.bars = {bar(1, 1, 2), bar(2, 2, 3), bar(3, 4, 3), bar(4, 3, 5), bar(5, 6, 5)};
  m.supports = {clamp(1), clamp(4), clamp(6)};
  // The last force acts on the clamped node 1. It moves nothing and passes straight into the
  // reaction, so it matters only for the balance check.
  m.load_cases = {{1,
                   std::nullopt,
                   {vm::NodalForce{2, 1e4, -5e3, -2e4, 0, 0, 3e3}, vm::NodalForce{5, 0, 7e3, -1e4, 2e3, 0, 0},
                    vm::NodalForce{3, -4e3, 0, 0, 0, 1e3, 0}, vm::NodalForce{1, 0, 0, 5e3, 0, 0, 0}}}};
  const auto lin = vlx_analysis::statics::solve_static(m).value();
  const auto& want = lin.cases[0].u_full;
  // The largest component scales the tolerance, because a relative error per component would be
  // meaningless at the clamped degrees of freedom, which are zero.
  double umax = 0.0;
  for (double v : want) umax = std::max(umax, std::fabs(v));

  // Different station counts must give the same result: n Gauss-Lobatto points integrate degree 2n
  // - 3 exactly, so even three points handle the quadratic that linear moment diagrams produce in
  // the flexibility.
  const std::vector<std::vector<mn::FiberBarSpec>> spec_sets = {
      {}, {spec(2, fibers, elastic()), spec(3, fibers, elastic(), 3), spec(4, fibers, elastic(), 7)}};
  for (const auto& specs : spec_sets) {
    const auto r = mn::solve_material_nl(m, specs, {}).value();
    // Fatal, as the loop that follows indexes both vectors with the same counter.
    ASSERT_EQ(r.u_full.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(r.u_full[i], want[i], 1e-9 * umax) << specs.size() << " " << i;
    // Force balance: the reactions carry minus the sum of the loads.
    double sum[3] = {};
    // Reactions are laid out like the displacements, six per node in node_ids order, and the first
    // three of each block are forces.
    for (size_t p = 0; p < r.node_ids.size(); ++p)
      for (int c = 0; c < 3; ++c) sum[c] += r.reactions[6 * p + c];
    // Worked out, the reactions sum to -6e3, -2e3 and +25e3. The vertical sum includes the 5e3
    // applied at the clamped node.
    EXPECT_NEAR(sum[0], -(1e4 - 4e3), 1e-6);
    EXPECT_NEAR(sum[1], -(-5e3 + 7e3), 1e-6);
    EXPECT_NEAR(sum[2], -(-2e4 - 1e4 + 5e3), 1e-6);
    // Bar forces are returned for fibre bars only, so the first set yields an empty list.
    EXPECT_EQ(r.basic_forces.size(), specs.size());
    EXPECT_EQ(r.node_ids, (std::vector<int64_t>{1, 2, 3, 4, 5, 6}));
  }
}

// Checks the fibre element against p l^3 / (3 E I), about -1.9 mm here, without going through
// another solver.
TEST(MaterialNl, ElasticFibreCantileverDeflection) {
  const auto fibers = vlx_test::rectangle_grid(kB, kH, 6, 10);
  const double l = 3.0, p = -2e4;
  const auto m = cantilever(fibers, l, vm::NodalForce{2, 0, p, 0, 0, 0, 0});
  const auto r = mn::solve_material_nl(m, {spec(1, fibers, elastic())}, {}).value();
  const double ei = kE * props_of(fibers).iz;
  // Index 6 + 1 is the y displacement of node 2. The closed form has no shear term, so the 1e-10
  // tolerance also requires the element to add no shear deflection for these properties.
  EXPECT_NEAR(r.u_full[6 + 1], p * l * l * l / (3 * ei), 1e-10 * std::fabs(p * l * l * l / (3 * ei)));
  ASSERT_EQ(r.section_states.size(), 1u);
  // section_states pairs a bar with its stations, ordered from xi = 0 at the first node to xi = 1
  // at the second; front() is therefore the clamped end.
  const auto& st = r.section_states[0].second;
  ASSERT_EQ(st.size(), 5u);
  EXPECT_EQ(st.front().xi, 0.0);
  EXPECT_EQ(st.back().xi, 1.0);
  // The fixed-end section carries the whole moment p l.
  EXPECT_NEAR(std::fabs(st.front().resultants.mz), std::fabs(p * l), 1e-8 * std::fabs(p * l));
}

// An elastic, perfectly plastic cantilever whose collapse load follows from its own fibres.
// Members initialise in declaration order, so b and h must stay above fibers, which reads them.
struct Plastic {
  double e = 2e11, fy = 3e8, b = 0.2, h = 0.4, l = 3.0;
  eng::Fibers fibers = vlx_test::rectangle_grid(b, h, 4, 40);
  // The two numbers repeat e and fy and have to change together with them, since mp and the
  // expected curvature use the members.
  AmbientLaw law = AmbientLaw::bilinear(2e11, 3e8, std::nullopt).value();
  double mp = 0.0;
  Plastic() {
    // Plastic moment: each fibre at yield times its lever arm. For the solid 0.2 by 0.4 rectangle
    // this is fy b h^2 / 4 = 2.4e6.
    for (const auto& f : fibers) mp += fy * f.area * std::fabs(f.y);
  }
  // ratio is the fixed-end moment as a fraction of mp, because the tip force is ratio * mp / l.
  // Below 1 the cantilever has an equilibrium, above 1 it has none.
  vm::Model model(double ratio) const {
    auto m = cantilever(fibers, l, vm::NodalForce{2, 0, ratio * mp / l, 0, 0, 0, 0});
    // base_model sets the concrete-like kE, so the modulus is replaced to match the fibre law.
    m.materials[0].e = e;
    return m;
  }
};

TEST(MaterialNl, YieldingCantileverReachesItsPlasticMoment) {
  const Plastic c;
  // Elastic rigidity of the same fibres, used for the deflection the bar would have without
  // yielding.
  const double ei = c.e * props_of(c.fibers).iz;
  const double p = 0.95 * c.mp / c.l;
  const auto r = mn::solve_material_nl(c.model(0.95), {spec(1, c.fibers, c.law)}, {}).value();
  // The fixed-end moment is 0.95 Mp; the tip deflects beyond the elastic value.
  EXPECT_NEAR(std::fabs(r.basic_forces[0].second[2]), 0.95 * c.mp, 1e-8 * c.mp);
  // Component 5 of node 1 is the moment about z. The bar is statically determinate, so this moment
  // and the bar force follow from equilibrium alone, however far the section has yielded.
  EXPECT_NEAR(std::fabs(r.reactions[5]), 0.95 * c.mp, 1e-8 * c.mp);
  EXPECT_GT(r.u_full[6 + 1], 1.01 * p * c.l * c.l * c.l / (3 * ei));
  // Yielding changes the tangent, so the first elastic correction cannot be enough.
  EXPECT_GT(r.iterations, 1u);
  // The fixed end has yielded: its curvature exceeds the first-yield one.
  const double kappa_y = c.fy / c.e / (c.h / 2);
  // For a solid rectangle M / Mp = 1 - (kappa_y / kappa)^2 / 3. At 0.95 this gives kappa of about
  // 2.6 kappa_y, well above the 1.5 asked for; kappa_y itself is 0.0075.
  EXPECT_GT(std::fabs(r.section_states[0].second.front().plane.theta_z), 1.5 * kappa_y);

  // Beyond collapse: the single substep fails; with four, the first three
  // converge.  Short iteration and backtracking caps, outer and inner: the
  // failure is the same, found without grinding through hopeless state
  // determinations of the mechanism.
  for (uint64_t substeps : {1u, 4u}) {
    // Four substeps bring the moment to 0.275, 0.55, 0.825 and 1.1 Mp, so only the last one
    // exceeds the capacity.
    mn::MatNlOptions o;
    o.substeps = substeps;
    o.max_iterations = 8;
    o.max_backtracks = 2;
    // The frame options cap the two nested state determinations, element and section, separately
    // from the global iteration above.
    o.frame.element.max_iterations = 20;
    o.frame.element.max_backtracks = 4;
    o.frame.section.max_iterations = 40;
    o.frame.section.max_backtracks = 4;
    const auto bad = mn::solve_material_nl(c.model(1.1), {spec(1, c.fibers, c.law)}, o);
    ASSERT_FALSE(bad.ok());
    const auto& e = bad.error();
    EXPECT_EQ(e.kind, mn::MaterialNlError::Kind::NotConverged);
    // The failing substep is counted from 1 and is the last one in both runs.
    EXPECT_EQ(e.substep, substeps);
    const std::string head = "material-NL Newton: no convergence in substep " + std::to_string(substeps) + "/" +
                             std::to_string(substeps) + " after ";
    // rfind from position 0 is a prefix test. The text after the head depends on the iteration
    // path and is left open.
    EXPECT_EQ(e.message().rfind(head, 0), 0u) << e.message();
    // The history spans all substeps, converged ones included, so it holds at least one residual
    // for each.
    EXPECT_GE(e.history.size(), substeps);
  }
}

TEST(MaterialNl, ZeroLoadAndStations) {
  const Plastic c;
  mn::MatNlOptions o;
  o.substeps = 3;
  auto hinge = spec(1, c.fibers, c.law);
  // A single section at xi = 0.25 stands for the whole hinge, and the point count of 0 is not used
  // by this rule.
  hinge.rule = {fr::StationRule::Kind::Concentrated, 0, 0.25, 0.4};
  auto m = c.model(0.0);
  // The Concentrated rule needs shear areas in both directions: one section leaves a bending mode
  // without flexibility, and shear has to supply it. The last refusal in the next test shows the
  // same rule without them.
  m.sections[0].kind = vm::SectionConstant{[&] {
    auto p = props_of(c.fibers);
    p.sy = 0.06;
    p.sz = 0.06;
    return p;
  }()};
  const auto r = mn::solve_material_nl(m, {hinge}, o).value();
  // Each substep starts in equilibrium, so no iteration runs, yet each still records one residual
  // of exactly zero.
  EXPECT_EQ(r.iterations, 0u);
  EXPECT_EQ(r.residual_history, std::vector<double>(3, 0.0));
  for (double v : r.u_full) EXPECT_EQ(v, 0.0);
  ASSERT_EQ(r.section_states[0].second.size(), 1u);
  // The one reported station sits at the hinge position given in the rule, not at a bar end.
  EXPECT_EQ(r.section_states[0].second[0].xi, 0.25);
}

// Each row breaks a valid problem and compares the whole message. Rows that introduce two faults
// fix the order of the checks: the message must name the earlier one, for example substeps before
// max_backtracks.
TEST(MaterialNl, RefusalsInCheckOrder) {
  const Plastic c;
  using Mutate = std::function<void(vm::Model&, std::vector<mn::FiberBarSpec>&, mn::MatNlOptions&)>;
  const std::string feature_tail = " is not taken by the force-based fibre element (keep the bar linear)";
  const std::string rigid_tail = " \u2014 the material-nonlinear solve takes rigid supports only (yielding supports are solve_uplift_plastic's)";
  // Adds an empty second load case. On its own it triggers the load case count; combined with bad
  // options or phasing it is the later fault, which must stay unreported.
  const auto second_case = [](vm::Model& m) { m.load_cases.push_back({2, std::nullopt, {}}); };
  const struct {
    Mutate mutate;
    std::string message;
  } cases[] = {
      {[&](auto& m, auto&, auto& o) { o.max_iterations = 0; second_case(m); },
       "bad material-NL options: max_iterations must be >= 1"},
      {[](auto&, auto&, auto& o) { o.substeps = 0; o.max_backtracks = 0; }, "bad material-NL options: substeps must be >= 1"},
      {[](auto&, auto&, auto& o) { o.max_backtracks = 0; }, "bad material-NL options: max_backtracks must be >= 1"},
      {[](auto&, auto&, auto& o) { o.tol_rel = 0.0; }, "bad material-NL options: tol_rel must be finite and > 0"},
      {[](auto&, auto&, auto& o) { o.tol_rel = NAN; }, "bad material-NL options: tol_rel must be finite and > 0"},
      {[](auto&, auto&, auto& o) { o.tol_abs = -1.0; }, "bad material-NL options: tol_abs must be finite and >= 0"},
      {[](auto&, auto&, auto& o) { o.tol_abs = INFINITY; }, "bad material-NL options: tol_abs must be finite and >= 0"},
      {[](auto&, auto&, auto& o) { o.corotational = true; o.phasing = true; },
       "the material-nonlinear solve does not compose with the co-rotational analysis: its force-based element is "
       "small-displacement"},
      {[&](auto& m, auto&, auto& o) { o.phasing = true; second_case(m); },
       "material NL on a phasing/staged working state is rejected: the holonomic (deformation-theory) element would "
       "discard the accumulated stage history"},
      {[&](auto& m, auto&, auto&) { second_case(m); m.cable_elements.push_back({9, 1, 2, 3.0, 1e8, 10.0}); },
       "material-NL analysis is nonlinear: exactly one load case is required (got 2; no superposition)"},
      {[](auto& m, auto&, auto&) { m.load_cases.clear(); },
       "material-NL analysis is nonlinear: exactly one load case is required (got 0; no superposition)"},
      {[](auto& m, auto& s, auto&) { m.cable_elements.push_back({9, 1, 2, 3.0, 1e8, 10.0}); s[0].bar = 3; },
       "model carries cable elements, which the material-nonlinear solve does not take: cables are analysed by solve_cable_static"},
      {[](auto&, auto& s, auto&) { s.push_back(s[0]); s[0].bar = 3; }, "fiber spec references unknown bar 3"},
      {[](auto&, auto& s, auto&) { s.push_back(s[0]); }, "bar 1 carries two fiber specs (one per bar)"},
      {[](auto& m, auto&, auto&) { m.bars[0].releases.rz_ex = true; m.bars[0].ecc_or = vm::Vec3{0, 0.1, 0}; },
       "fiber bar 1: ART end releases" + feature_tail},
      {[](auto& m, auto&, auto&) { m.bars[0].ecc_ex = vm::Vec3{0, 0.1, 0}; m.bars[0].soil = vm::SoilProps{1, 1, 1, 1}; },
       "fiber bar 1: EXC eccentric offsets" + feature_tail},
      {[](auto& m, auto&, auto&) { m.bars[0].soil_zones.push_back({vm::SoilProps{1, 1, 1, 1}, 1.0}); },
       "fiber bar 1: Winkler soil" + feature_tail},
      {[](auto& m, auto&, auto&) {
         // The properties are copied before kind is reassigned, because the assignment destroys
         // the variant alternative they live in.
         const auto p = std::get<vm::SectionConstant>(m.sections[0].kind).props;
         m.sections[0].kind = vm::SectionVarLin{p, p, 'y'};
         // A second fault, on the support: the bar's section must be reported first.
         m.supports[0].kind = vm::SupportElasticDiag{};
       },
       "fiber bar 1: variable (VAR) section" + feature_tail},
      {[](auto& m, auto&, auto&) { m.supports[0].kind = vm::SupportElasticDiag{}; },
       "support at node 1: elastic (diagonal) support" + rigid_tail},
      {[](auto& m, auto&, auto&) { m.supports[0].kind = vm::SupportUnilateral{}; },
       "support at node 1: DECOL unilateral support" + rigid_tail},
      {[](auto& m, auto&, auto&) { m.supports[0].kind = vm::SupportElasticFull{}; },
       "support at node 1: coupled elastic support" + rigid_tail},
      {[](auto& m, auto&, auto&) { m.supports[0].rot_alpha = NAN; m.load_cases[0].loads.push_back(vm::SelfWeight{}); },
       "support at node 1: ROT support frame (rot_alpha)" + rigid_tail},
      {[](auto& m, auto&, auto&) { m.load_cases[0].loads.push_back(vm::BarUniform{1, 0, 1, 0, vm::LoadFrame::Global}); },
       "load class BarUniform is not supported by the material-nonlinear solve (nodal forces only)"},
      {[](auto& m, auto&, auto&) { m.load_cases[0].loads.push_back(vm::SupportDisp{}); },
       "load class SupportDisp is not supported by the material-nonlinear solve (nodal forces only)"},
      {[](auto& m, auto&, auto&) { m.load_cases[0].loads.push_back(vm::BarConcentrated{}); },
       "load class BarConcentrated is not supported by the material-nonlinear solve (nodal forces only)"},
      {[](auto& m, auto&, auto&) { m.nodes.push_back({7, {9, 9, 9}}); },
       "node 7 component 0 is free but no bar attaches to it \u2014 block it with a support"},
      {[](auto&, auto& s, auto&) { s[0].rule = {fr::StationRule::Kind::Concentrated, 0, 0.5, 0.3}; },
       "fiber bar 1: elastic basic flexibility is singular: a deformation mode has no flexibility source (a "
       "concentrated/hinge rule needs BOTH shear rigidities gasy and gasz \u2014 the complementary bending mode is "
       "otherwise rigid)"},
  };
  // Model, specs and options are rebuilt for each row, so faults do not accumulate. At half the
  // plastic moment the unmodified problem stays elastic and solvable, which leaves the mutation as
  // the only cause of refusal.
  for (const auto& t : cases) {
    auto m = c.model(0.5);
    std::vector<mn::FiberBarSpec> specs{spec(1, c.fibers, c.law)};
    mn::MatNlOptions o;
    t.mutate(m, specs, o);
    const auto r = mn::solve_material_nl(m, specs, o);
    ASSERT_FALSE(r.ok()) << t.message;
    EXPECT_EQ(r.error().message(), t.message);
  }

  // What the checks let through: a release on a linear bar, rot_alpha = 0,
  // zero tolerances of either sign.
  auto m = c.model(0.5);
  // Adds a second bar beyond the old tip, clamped at its far end. It has no fibre spec, so its
  // release is legitimate; the same kind of release on bar 1 is refused above.
  m.nodes.push_back({3, {6, 0, 0}});
  m.bars.push_back(bar(2, 2, 3));
  m.bars[1].releases.rz_or = true;
  m.supports.push_back(clamp(3));
  // An angle of zero is no rotation and passes, whereas NaN is refused in the table.
  m.supports[0].rot_alpha = 0.0;
  mn::MatNlOptions o;
  // Negative zero compares equal to zero, so it satisfies the >= 0 condition.
  o.tol_abs = -0.0;
  EXPECT_TRUE(mn::solve_material_nl(m, {spec(1, c.fibers, c.law)}, o).ok());
}

}  // namespace
