// The fire analysis loop: refusals in check order, the empty fire set as one
// plain linear solve, the iteration cap, and a converged heated bar that
// leaves the caller's model untouched.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "analysis/statics/bar_reads.hpp"
#include "analysis/statics/static_pipeline.hpp"
#include "fire/fire_solve.hpp"
#include "members.hpp"

namespace {

namespace vm = vlx_model;
namespace nt = vlx_fire::newton;
using vlx_fiber::material::FireMaterial;
using vlx_fiber::mesh::FiberMesh;

// Kept at namespace scope because each FireBar stores its address, which must outlive the solve.
const FireMaterial kConcrete{1.5, 2400.0, 3.0e10, 3.0e7, false, false};
const vlx_fiber::steel_fire::SteelFireMaterial kRebar{
    2.0e11, 5.0e8, 0.15, 0.2, vlx_fiber::steel_fire::SteelFireKind::Reinforcing, 0, false, false};

// Cells of 0.05 m divide the 0.3 x 0.5 m rectangle into 6 x 10 = 60 fibres, the count that the
// refusal texts below quote.
FiberMesh rectangle_mesh() {
  auto m = FiberMesh::build_section({{-0.15, -0.25}, {0.15, -0.25}, {0.15, 0.25}, {-0.15, 0.25}}, 0.05, 0.0);
  // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot stand in a function
  // that returns a mesh.
  EXPECT_TRUE(m.ok());
  return std::move(m).value();
}

// A cantilever of two 2 m bars (10 and 11) along global X, loaded at its tip.
vm::Model cantilever() {
  // The properties match the fibre mesh: area 0.3 * 0.5 = 0.15, and the inertias 0.3 * 0.5^3 / 12
  // and 0.5 * 0.3^3 / 12.
  vm::Model m = vlx_members::one_section(vlx_members::props(0.15, 0.002, 0.3 * 0.125 / 12.0, 0.5 * 0.027 / 12.0), 3.0e10);
  vlx_members::line_along_x(m, 2, 4.0, 2, 10);
  m.supports = {vlx_members::clamp(1)};
  vm::NodalForce tip;
  // Two bars in a row give nodes 1 to 3, so node 3 is the free end opposite the clamp at node 1.
  tip.node = 3;
  tip.fz = -2.0e4;
  m.load_cases = {{1, std::string("fire"), {tip}}};
  return m;
}

// The bars point into the fixture's own mesh, so a copied or moved Fixture would still refer to
// the old object's mesh. Build a new one for each use.
struct Fixture {
  FiberMesh mesh = rectangle_mesh();
  vm::Model model = cantilever();
  vlx_fire::NewtonOptions options;
  std::vector<nt::FireBar> bars;

  Fixture() { bars.push_back(bar(10, 20.0)); }
  // Sizing the temperatures from the mesh makes the entry valid by default; each refusal case then
  // breaks it on purpose. The two rebars sit at z = -0.2 and 0.2 and share the fibres'
  // temperature.
  nt::FireBar bar(int64_t id, double t) {
    return {id, &mesh, &kConcrete, std::vector<double>(mesh.germs.size(), t), {{0.0, -0.2, 1e-3, kRebar, t}, {0.0, 0.2, 1e-3, kRebar, t}}};
  }
  std::string error() {
    auto r = nt::solve_fire(model, bars, options);
    return r ? std::string("ok") : r.error().message();
  }
};

TEST(FireSolve, RefusalsInCheckOrder) {
  using Edit = std::function<void(Fixture&)>;
  static const double nan = std::numeric_limits<double>::quiet_NaN();
  const auto two_cases = [](Fixture& f) { f.model.load_cases.push_back({2, std::nullopt, {}}); };
  const auto cable = [](Fixture& f) {
    vm::CableElement c;
    c.id = 1;
    c.n1 = 1;
    c.n2 = 3;
    f.model.cable_elements.push_back(c);
  };
  // Each row pairs an edit with the text it must yield. Rows that break two rules pin the order of
  // the checks, because only the earlier one may be reported.
  const std::vector<std::pair<Edit, std::string>> cases = {
      {[](Fixture& f) {
         // An invalid period and a missing load case together: the options are tested before the
         // model.
         f.options.periode = 0;
         f.model.load_cases.clear();
       },
       "bad Newton options: periode must be >= 1"},
      {[](Fixture& f) { f.options.max_iterations = 0; }, "bad Newton options: max_iterations must be >= 1"},
      {[&](Fixture& f) { f.options.recovery_xi = nan; }, "bad Newton options: recovery_xi must lie in [0, 1]"},
      {[](Fixture& f) { f.options.recovery_xi = -0.1; }, "bad Newton options: recovery_xi must lie in [0, 1]"},
      {[](Fixture& f) { f.options.tol_modulus = 0.0; }, "bad Newton options: tol_modulus must be finite and > 0"},
      {[](Fixture& f) { f.options.tol_force = INFINITY; }, "bad Newton options: tol_force must be finite and > 0"},
      {[](Fixture& f) { f.options.eps_dead = -1e-20; }, "bad Newton options: eps_dead must be finite and >= 0"},
      {[&](Fixture& f) {
         // Two load cases would also be refused, but the cable test comes first.
         two_cases(f);
         cable(f);
       },
       "model carries 1 cable element(s): fire with active cables is rejected until a steel-cable hot constitutive "
       "law exists"},
      {two_cases, "fire analysis is nonlinear: exactly one combined load case is required (got 2)"},
      {[](Fixture& f) {
         // The entry is wrong in both field size and bar id; the size is compared with the mesh
         // before the id is looked up in the model.
         f.bars[0].temps_c.pop_back();
         f.bars[0].bar = 99;
       },
       "fire bar 99: temperature field has 59 entries for a mesh of 60 fibers"},
      {[](Fixture& f) {
         // Exactly -273.0 is already refused, so a temperature must lie strictly above that bound.
         f.bars[0].temps_c[7] = -273.0;
         f.bars[0].bar = 99;
       },
       "fire bar 99: fiber 7 temperature is non-finite or below absolute zero"},
      {[](Fixture& f) { f.bars[0].bar = 99; }, "fire bar 99 does not exist in the model"},
      // The repeated entry's own tests run first.
      {[](Fixture& f) {
         f.bars.push_back(f.bar(10, 20.0));
         f.bars.back().temps_c.push_back(20.0);
       },
       "fire bar 10: temperature field has 61 entries for a mesh of 60 fibers"},
      {[](Fixture& f) {
         // The bad rebar temperature in the second entry goes unreported: the duplicate id is
         // found before the reinforcement is examined.
         f.bars.push_back(f.bar(10, 20.0));
         f.bars.back().rebar[0].temp_c = nan;
       },
       "bar 10 appears twice in the fire set"},
      {[](Fixture& f) { f.model.sections[0].kind = vm::SectionVarLin{}; },
       "fire bar 10 must have a constant cold section"},
      {[](Fixture& f) { f.model.bars[0].material = 5; }, "fire bar 10 does not exist in the model"},
      {[](Fixture& f) {
         // The thermal load on this bar would be refused too, but the reinforcement temperatures
         // are tested before the loads.
         f.bars[0].rebar[0].temp_c = -300.0;
         f.model.load_cases[0].loads.push_back(vm::Thermal{10, 100.0, 0.0, 0.0});
       },
       "fire bar 10: reinforcement fibre 0 temperature is non-finite or below absolute zero"},
      {[](Fixture& f) { f.model.load_cases[0].loads.push_back(vm::Thermal{10, 100.0, 0.0, 0.0}); },
       "fire bar 10: a Load::Thermal in the combined case targets this fire bar; the fire loop replaces its "
       "material (alpha_temp: None) so the cold thermal load would be silently zeroed \xe2\x80\x94 declare the "
       "combined mechanical loads only and let the fiber temperature field carry the thermal action"},
      // A thermal load on a cold bar stays and is no refusal.
      {[](Fixture& f) {
         // A non-zero expansion coefficient gives the thermal load on cold bar 11 a real effect,
         // so the row shows that it is solved, not just tolerated.
         f.model.materials[0].alpha_temp = 1e-5;
         f.model.load_cases[0].loads.push_back(vm::Thermal{11, 100.0, 0.0, 0.0});
         f.options.periode = 1;
       },
       "ok"},
      {[](Fixture& f) { f.options.max_iterations = 3; }, "fire Newton loop: no convergence in 3 iterations"},
      {[](Fixture& f) { std::get<vm::SectionConstant>(f.model.sections[0].kind).props.sx = 0.0; },
       "fire bar 10: hot bending rigidity is singular"},
      {[](Fixture& f) { f.model.supports.clear(); }, "linear kernel failed: "},
  };
  for (const auto& [edit, text] : cases) {
    // A fresh fixture per row keeps one edit from leaking into the next.
    Fixture f;
    edit(f);
    const std::string got = f.error();
    // The kernel adds its own detail after this prefix, so that row compares only the start of the
    // message.
    if (text == "linear kernel failed: ")
      EXPECT_EQ(got.rfind(text, 0), 0u) << got;
    else
      EXPECT_EQ(got, text);
  }
}

TEST(FireSolve, EmptyFireSetIsThePlainLinearSolve) {
  const vm::Model model = cantilever();
  auto fire = nt::solve_fire(model, {}, {});
  auto plain = vlx_analysis::statics::solve_static(model);
  ASSERT_TRUE(fire.ok() && plain.ok());
  EXPECT_EQ(fire->iterations, 1u);
  EXPECT_TRUE(fire->bar_states.empty());
  EXPECT_TRUE(fire->case_result.non_superposable);
  // Apart from the flag that forbids superposition, the result must equal the plain solve exactly.
  // Comparing the whole struct catches any field that the fire loop changes.
  vlx_analysis::statics::CaseResult expected = plain->cases[0];
  expected.non_superposable = true;
  EXPECT_EQ(fire->case_result, expected);
}

// A uniformly heated cantilever with rebar converges; its fibres balance the
// kernel's forces at the recovery abscissa, its state lists have the
// mesh's and the rebar's sizes, and the caller's model is not changed.
TEST(FireSolve, HeatedCantileverBalancesAndLeavesTheModel) {
  Fixture f;
  // The concrete temperature is linear in depth: germs from z = -0.225 to 0.225 give 175 to 625
  // degC. The rebars keep the 20 degC set by the fixture.
  for (size_t i = 0; i < f.mesh.germs.size(); ++i) f.bars[0].temps_c[i] = 400.0 + 1000.0 * f.mesh.germs[i].second;
  const vm::Model before = f.model;
  f.options.periode = 1;  // secant updates: tangents do not settle on a cracked, heated section
  auto r = nt::solve_fire(f.model, f.bars, f.options);
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(f.model, before);
  ASSERT_EQ(r->bar_states.size(), 1u);
  const nt::FireBarState& s = r->bar_states[0];
  EXPECT_EQ(s.fiber_strain.size(), f.mesh.germs.size());
  EXPECT_EQ(s.steel_stress.size(), 2u);
  // Internal forces of bar 10 at mid-length: N = 0, |My| = 2e4 * 3 (tip load 3 m away).
  const auto k = vlx_analysis::statics::case_forces_at(r->case_result, 0, 0.5);
  ASSERT_TRUE(k.ok());
  // The cantilever is statically determinate, so this moment does not depend on the hot stiffness
  // and can be held to a tight tolerance even though the section has softened.
  EXPECT_NEAR(std::fabs((*k)[4]), 6.0e4, 1e-9 * 6.0e4);
  // The expected axial force is zero, so a relative tolerance would vanish; the moment's size sets
  // the scale for all three comparisons.
  EXPECT_NEAR(s.n, (*k)[0], 1e-6 * 6.0e4);
  EXPECT_NEAR(s.my, (*k)[4], 1e-6 * 6.0e4);
  // The fibre section and the kernel use opposite signs for Mz, hence the minus.
  EXPECT_NEAR(s.mz, -(*k)[5], 1e-6 * 6.0e4);
  // The concrete fibres carry no tension, so the tension side is left to the rebars, whose
  // stresses are in a separate list.
  for (double sigma : s.fiber_stress) EXPECT_LE(sigma, 0.0);
  EXPECT_GT(r->iterations, 1u);
}

}  // namespace
