// Second-order (P-Delta) analysis: the beam-column closed forms in
// compression and tension, the corrected base moment, the linear shortcut
// without axial force, the indefinite tangent above the critical load, the
// iteration cap, the order of the composition guards and every error text;
// then the stage-increment helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "analysis/second_order/increment.hpp"
#include "analysis/second_order/lambda_bisection.hpp"
#include "analysis/second_order/solve_second_order.hpp"
#include "analysis/second_order/tangent_pattern.hpp"
#include "analysis/stability_models.hpp"
#include "analysis/statics/static_pipeline.hpp"
#include "assembly/geometric_stiffness.hpp"
#include "model/validate.hpp"
#include "stop_when.hpp"

using namespace vlx_analysis;
using namespace vlx_analysis::statics;
using namespace vlx_analysis::second_order;
using namespace vlx_stab;
using vlx_model::Model;

namespace {

// Length of the cantilever and transverse tip force shared by the beam-column tests. The closed
// forms below depend on both.
constexpr double kL = 5.0;
constexpr double kH = 1e3;

// Runs the solver for tests that expect success. The error text is read only when the result has
// failed, since a good result has no error to ask for.
SecondOrderResults solve_ok(const Model& m, size_t c = 0, SecondOrderOptions o = {}) {
  auto r = solve_second_order(m, c, o);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message());
  return std::move(r).value();
}

// Returns the error text for tests that expect a refusal. An unexpected success gives an empty
// string, so the caller's comparison fails as well instead of reading an error that is not there.
std::string fail_text(const Model& m, size_t c = 0, SecondOrderOptions o = {}) {
  auto r = solve_second_order(m, c, o);
  EXPECT_FALSE(r.ok());
  return r.ok() ? std::string() : r.error().message();
}

}  // namespace

TEST(SecondOrder, CantileverTipDeflectionAndBaseMomentMatchTheBeamColumn) {
  // Euler load of a cantilever, whose buckling length is twice its own length. The loads below are
  // given as fractions of it, so they stay on the intended side of buckling if the stiffness or
  // length changes.
  const double pcr = kPi * kPi * kEI / (4 * kL * kL);
  for (double p : {0.5 * pcr, -0.5 * pcr, 0.9 * pcr, -3.0 * pcr}) {
    // p > 0: compression (the tip force points to the base).
    Model m = cantilever(10, kL);
    // The axial component is -p, so a negative p pulls the tip outwards. Node 11 is the free end
    // of the ten-element mesh.
    m.load_cases.push_back(tip_case(1, 11, -p, kH));
    const SecondOrderResults r = solve_ok(m);
    const double k = std::sqrt(std::abs(p) / kEI);
    const double kl = k * kL;
    // Compression gives the tangent form and tension the hyperbolic one, where -p is the positive
    // tensile force. At half the critical load kl is about 1.11 and tan(kl) about 2.02, which
    // makes the deflection about 1.99 times the linear H*L^3/(3*EI).
    const double delta = p > 0 ? kH * (std::tan(kl) - kl) / (p * k) : kH * (kl - std::tanh(kl)) / (-p * k);
    // Each node owns six consecutive values, and the tip is at position 10, so entry 61 is its
    // transverse displacement.
    const double tip = r.results.cases[0].u_full[10 * 6 + 1];
    EXPECT_NEAR(tip / delta, 1.0, 1e-4) << "P = " << p;
    // Base moment with the geometric correction: H L + P delta (at the
    // computed delta), to rounding.
    const double mz = r.results.cases[0].reactions[5];
    // The computed deflection is used here and not the closed form, so the mesh error cancels and
    // the tolerance can be 1e-8 instead of 1e-4. In tension p is negative and the product lowers
    // the base moment.
    EXPECT_NEAR(std::abs(mz) / (kH * kL + p * tip), 1.0, 1e-8) << "P = " << p;
    EXPECT_GE(r.iterations, 2u);
    // The trace holds one entry per iteration, so its length must agree with the reported count.
    EXPECT_EQ(r.trace.size(), r.iterations);
    EXPECT_TRUE(r.results.cases[0].non_superposable);
  }
}

TEST(SecondOrder, NoAxialForceGivesTheLinearSolution) {
  Model m = cantilever(10, kL);
  m.load_cases.push_back(tip_case(1, 11, 0.0, kH));
  const SecondOrderResults r = solve_ok(m);
  // With no axial force there is no geometric stiffness to iterate on, so the linear result is
  // returned with a count of zero and an empty trace.
  EXPECT_EQ(r.iterations, 0u);
  EXPECT_TRUE(r.trace.empty());
  auto lin = solve_static(m);
  ASSERT_TRUE(lin.ok());
  CaseResult expect = lin->cases[0];
  // The flag is set even when no iteration ran, because callers must not combine any second-order
  // case with others. It is the only difference allowed; all other fields have to be equal to the
  // linear solution.
  expect.non_superposable = true;
  EXPECT_EQ(r.results.cases[0], expect);
}

TEST(SecondOrder, AboveTheCriticalLoadTheFirstTangentIsIndefinite) {
  Model m = cantilever(10, kL);
  // At 1.5 times the first critical load exactly one negative pivot is expected: the second
  // buckling load of a cantilever is nine times the first, so only one mode has been passed.
  m.load_cases.push_back(tip_case(1, 11, -1.5 * kPi * kPi * kEI / (4 * kL * kL), kH));
  EXPECT_EQ(fail_text(m),
            "second-order: tangent K_e − KG(N) went indefinite at iteration 1 (1 negative pivots) — the load exceeds "
            "the critical load of the current axial state; reduce the load or run a buckling analysis for the "
            "critical multiplier");
}

TEST(SecondOrder, IterationCapReportsTheLastTracePair) {
  Model m = cantilever(10, kL);
  m.load_cases.push_back(tip_case(1, 11, -0.5 * kPi * kPi * kEI / (4 * kL * kL), kH));
  SecondOrderOptions o;
  // One iteration is not enough at half the critical load, so the cap is reached with a single
  // trace entry to report.
  o.max_iterations = 1;
  auto r = solve_second_order(m, 0, o);
  ASSERT_FALSE(r.ok());
  ASSERT_EQ(r.error().kind(), SecondOrderError::Kind::NoConvergence);
  ASSERT_EQ(r.error().trace().size(), 1u);
  const std::string text = r.error().message();
  // The measured residuals depend on the arithmetic, so only the text around them and the
  // tolerances are fixed. A search result of position 0 means that the message starts with the
  // given text.
  EXPECT_EQ(text.rfind("second-order P-Delta iteration: no convergence after 1 iterations (last rel_du ", 0), 0u) << text;
  EXPECT_NE(text.find(" vs tol 1.000e-12, last rel_res "), std::string::npos) << text;
  EXPECT_NE(text.find(" vs tol 1.000e-10)"), std::string::npos) << text;
  // With an empty trace there is no last pair to quote, and the message must show NaN instead of
  // reading from an empty list.
  EXPECT_EQ(SecondOrderError::no_convergence(0, 1e-12, 1e-10, {}).message(),
            "second-order P-Delta iteration: no convergence after 0 iterations (last rel_du NaN vs tol 1.000e-12, "
            "last rel_res NaN vs tol 1.000e-10)");
}

TEST(SecondOrder, RejectsInOrderWithTheirTexts) {
  // Builds the common start of a refusal. What follows "it would need" differs by feature, so the
  // table compares beginnings and one full text is checked after it.
  auto unsupported = [&](const std::string& what) {
    return "second-order: " + what +
           " cannot be represented by the geometric assembly; it would need ";
  };
  const std::string unilateral = unsupported("DECOL unilateral (compression-only) supports");
  const std::string release = unsupported("ART end releases on a bar");
  const std::string settle = unsupported("imposed support displacements in the solved case");
  // A valid compressed cantilever that solves as it stands. Each row adds its own defects to it,
  // so a refusal can only come from those.
  auto base = [] {
    Model m = cantilever(4, kL);
    m.load_cases.push_back(tip_case(1, 5, -1e3, 1e3));
    return m;
  };
  auto with_unilateral = [](Model& m) {
    vlx_model::Support s;
    s.node = 3;
    s.blocked[1] = true;
    s.kind = vlx_model::SupportUnilateral{};
    m.supports.push_back(s);
  };
  auto with_release = [](Model& m) { m.bars[1].releases.rz_ex = true; };
  auto with_ecc = [](Model& m) { m.bars[2].ecc_or = vlx_model::Vec3{0, 0.1, 0}; };
  // The displacement is added to load case 0 only, because the guard looks at the case being
  // solved and not at the whole model.
  auto with_settlement = [](Model& m) {
    vlx_model::SupportDisp d;
    d.node = 1;
    d.d[1] = 1e-3;
    m.load_cases[0].loads.push_back(d);
  };
  auto with_cable = [](Model& m) { m.cable_elements.push_back({1, 1, 5, 6.0, 1e8, 10.0}); };
  // One refusal to provoke: the edit made to a fresh model, the case and options to solve with,
  // and the start of the expected text.
  struct Row {
    const char* name;
    std::function<void(Model&)> edit;
    size_t case_index;
    SecondOrderOptions opts;
    std::string prefix;
  };
  SecondOrderOptions zero_iter;
  zero_iter.max_iterations = 0;
  SecondOrderOptions nan_du;
  nan_du.tol_rel_du = std::nan("");
  SecondOrderOptions inf_res;
  inf_res.tol_rel_res = INFINITY;
  // The upper bound is excluded: a relative tolerance of exactly 1 is refused, just as zero would
  // be.
  SecondOrderOptions tol_one;
  tol_one.lambda_tol_rel = 1.0;
  SecondOrderOptions lmax0;
  lmax0.lambda_max = 0.0;
  // Rows with two defects fix the order of the guards, since the earlier one must supply the text:
  // options before cables, cables before unilateral supports, those before releases, and the case
  // range before settlements. The offset row works the other way round: the eccentric bar gets
  // past the feature guards, and only the bad case index is reported.
  const std::vector<Row> rows{
      {"options before cables", with_cable, 0, zero_iter, "bad second-order options: max_iterations must be >= 1"},
      {"tol_rel_du NaN", [](Model&) {}, 0, nan_du, "bad second-order options: tol_rel_du must be finite and > 0"},
      {"tol_rel_res inf", [](Model&) {}, 0, inf_res, "bad second-order options: tol_rel_res must be finite and > 0"},
      {"lambda_tol_rel 1", [](Model&) {}, 0, tol_one,
       "bad second-order options: lambda_tol_rel must be finite, > 0 and < 1"},
      {"lambda_max 0", [](Model&) {}, 0, lmax0, "bad second-order options: lambda_max must be finite and > 0"},
      {"cables before unilateral",
       [&](Model& m) {
         with_cable(m);
         with_unilateral(m);
       },
       0, {},
       "analysis layer failed: model carries cable elements, which the second-order (P-Delta) machinery cannot "
       "represent"},
      {"unilateral before release",
       [&](Model& m) {
         with_unilateral(m);
         with_release(m);
       },
       0, {}, unilateral},
      {"release before eccentricity",
       [&](Model& m) {
         with_release(m);
         with_ecc(m);
       },
       0, {}, release},
      {"an offset is no refusal", with_ecc, 3, {}, "second-order: solved load case 3 out of range"},
      {"case range before settlement", with_settlement, 1, {},
       "second-order: solved load case 1 out of range (model has 1)"},
      {"settlement", with_settlement, 0, {}, settle},
  };
  for (const auto& row : rows) {
    // A new model for each row keeps the edits of one from leaking into the next, which would let
    // an earlier guard hide the one under test.
    Model m = base();
    row.edit(m);
    const std::string text = fail_text(m, row.case_index, row.opts);
    EXPECT_EQ(text.rfind(row.prefix, 0), 0u) << row.name << ": " << text;
  }
  // Checks one refusal from start to end, including the tail that the table leaves out.
  EXPECT_EQ(fail_text([&] {
              Model m = base();
              with_unilateral(m);
              return m;
            }()),
            unilateral +
                "a dedicated active-set x geometric-stiffness driver (the solve_static_uplift interplay is not "
                "represented in K_T)");
}

TEST(SecondOrder, SpatialPortalSwaysMoreAndStaysInEquilibrium) {
  // The portal sways under its gravity load: the second-order drift exceeds
  // the linear one, and the corrected reactions still balance the applied
  // forces (the geometric end forces of a bar sum to zero).
  Model m = portal(3);
  const SecondOrderResults r = solve_ok(m);
  auto lin = solve_static(m);
  ASSERT_TRUE(lin.ok());
  // Entry 6 is the x displacement of the node at position 1. The required gain of 0.1 percent is
  // far above rounding, so an unchanged linear result cannot pass.
  const double drift = r.results.cases[0].u_full[1 * 6 + 0];
  const double drift_lin = lin->cases[0].u_full[1 * 6 + 0];
  EXPECT_GT(drift, drift_lin * 1.001);
  double fx = 0.0, fz = 0.0;
  // The sum runs over all nodes, so the test need not know which ones are supported. Entries 0 and
  // 2 of each block of six are the x and z forces.
  for (size_t p = 0; p < m.nodes.size(); ++p) {
    fx += r.results.cases[0].reactions[p * 6 + 0];
    fz += r.results.cases[0].reactions[p * 6 + 2];
  }
  // The reactions must oppose the applied loads, hence the negative sign in x. The permitted
  // errors are 5e-3 in x and 2e-3 in z; a geometric correction that was not self-balancing would
  // show up here.
  EXPECT_NEAR(fx, -5e3, 1e-6 * 5e3);
  EXPECT_NEAR(fz, 2e6, 1e-9 * 2e6);
}

TEST(TangentPattern, SlotsTakeMinusKgAndRefuseEntriesOutsideThePattern) {
  using vlx_solver::CscMatrix;
  using vlx_solver::Triplet;
  // The pattern has the diagonal and the entry (1,0) but not its mirror (0,1). In column order the
  // slots are (0,0), (1,0), (1,1) and (2,2), which is why index 1 below means row 1.
  const std::vector<Triplet> pat{{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {2, 2, 1}};
  const CscMatrix pattern = CscMatrix::from_triplets(3, 3, pat);
  const std::vector<Triplet> sub{{1, 0, 2.5}, {2, 2, -4.0}};
  const CscMatrix kg = CscMatrix::from_triplets(3, 3, sub);
  // The fill value 7.0 is a marker. If a slot without a geometric entry kept its old content, 7.0
  // would remain where 0.0 is expected.
  std::vector<Triplet> slots = csc_triplets(pattern, 7.0);
  ASSERT_EQ(slots.size(), 4u);
  EXPECT_EQ(slots[1].row, 1u);
  EXPECT_EQ(slots[1].value, 7.0);
  // The geometric stiffness is subtracted in the tangent, so values go in with the opposite sign:
  // 2.5 becomes -2.5 and -4.0 becomes 4.0.
  ASSERT_TRUE(write_kg_slots(pattern, kg, slots).ok());
  EXPECT_EQ(slots[0].value, 0.0);
  EXPECT_EQ(slots[1].value, -2.5);
  EXPECT_EQ(slots[2].value, 0.0);
  EXPECT_EQ(slots[3].value, 4.0);
  // Entry (0,1) has no slot in the pattern. Dropping it silently would leave the tangent wrong, so
  // the write has to fail.
  const std::vector<Triplet> escape{{0, 1, 1.0}};
  auto bad = write_kg_slots(pattern, CscMatrix::from_triplets(3, 3, escape), slots);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message(),
            "assembly error: sparse build failed: geometric pattern escaped the structural template (KG subset "
            "invariant violated)");
}

TEST(GnlIncrement, AxialFieldAndGeometricFoldMatchTheAssembledMatrix) {
  Model m = portal(2);
  auto index = vlx_model::validate(m);
  ASSERT_TRUE(index.ok());
  // The index from validation is handed over to the pipeline, which is built without validating
  // again. The model must therefore not change between these two calls.
  auto pipe = StaticPipeline::build_prevalidated(m, std::move(index).value());
  ASSERT_TRUE(pipe.ok());
  auto solved = pipe->solve_cases(m, m.load_cases);
  ASSERT_TRUE(solved.ok());
  const CaseResult& c = solved->cases[0];
  const auto& bars = pipe->bars();
  // Without span loads the field is minus the origin axial end force.
  const std::vector<double> n = second_order::bar_field(bars, {}, c.u_full).axial;
  for (size_t b = 0; b < bars.size(); ++b) EXPECT_NEAR(n[b], -c.bar_forces[b].f_local[0], 1e-9 * 1e6);
  // An increment about an accumulated field, over the shorter list.
  vlx_assembly::GeometricField acc;
  // The accumulated field covers two bars only, and the increment must stop there too. Its entries
  // add the old force to the new one, so the second is 2.0 + n[1].
  acc.axial = {1.0, 2.0};
  acc.arms.resize(2);
  const std::vector<double> inc = second_order::increment_field(bars, {}, acc, c.u_full).axial;
  ASSERT_EQ(inc.size(), 2u);
  EXPECT_EQ(inc[1], 2.0 + n[1]);
  // The fold of a full vector equals the assembled G times its free part;
  // a bar with zero force adds nothing and fixed rows receive nothing.
  vlx_assembly::GeometricField field;
  field.axial = n;
  // Clearing one bar's force sends both the assembled matrix and the fold through the case of a
  // bar without axial force, and they must still agree.
  field.axial[0] = 0.0;
  field.arms.resize(n.size());
  auto g = vlx_assembly::assemble_geometric(bars, pipe->dof_map(), field, pipe->node_rotations());
  ASSERT_TRUE(g.ok());
  const auto& map = pipe->dof_map();
  // Two forms of the same vector: v covers all displacements, vfree only those with an equation
  // number. The sine values are irregular, so swapped or shifted entries would not cancel by
  // chance.
  std::vector<double> v(map.n_full()), vfree(map.n_free);
  for (size_t f = 0; f < v.size(); ++f) {
    v[f] = std::sin(0.7 * static_cast<double>(f) + 0.3);
    if (auto e = map.equation(f)) vfree[*e] = v[f];
  }
  std::vector<double> expect(map.n_free), got(map.n_free, 0.0);
  // The reference product uses the assembled matrix, which knows free displacements only. The fold
  // works bar by bar from the full vector and has to reach the same numbers once the fixed entries
  // are zero.
  sparse_matvec(g.value(), vfree, expect);
  second_order::fold_geometric_kfp(bars, map, pipe->node_rotations(), field, v, got);
  // v is non-zero at the fixed base DOFs too: only the free-free part of
  // each bar's coupling may match, so compare with those entries zeroed.
  std::vector<double> v0 = v;
  for (size_t f = 0; f < v.size(); ++f)
    if (!map.is_free(f)) v0[f] = 0.0;
  std::vector<double> got0(map.n_free, 0.0);
  second_order::fold_geometric_kfp(bars, map, pipe->node_rotations(), field, v0, got0);
  for (size_t i = 0; i < map.n_free; ++i) EXPECT_NEAR(got0[i], expect[i], 1e-9 * 1e6) << i;
  // The unmodified vector must give another result. Equality would mean that displacements of
  // fixed nodes are lost before they load the free rows.
  bool differs = false;
  for (size_t i = 0; i < map.n_free; ++i) differs = differs || got[i] != got0[i];
  EXPECT_TRUE(differs) << "the fixed-DOF values reach the free rows";
  // Each stored matrix entry gives exactly one triplet, with none merged or left out.
  EXPECT_EQ(csc_triplets(g.value(), 1.0).size(), g->nnz());
}

TEST(SecondOrder, AStopRequestEndsTheIterationsAndTheProbes) {
  Model m = cantilever(10, kL);
  m.load_cases.push_back(tip_case(1, 11, -0.5 * kPi * kPi * kEI / (4 * kL * kL), kH));
  int asked = 0;
  // The counter records how often the solver asks. Stopping at the second request and still
  // finding 2 afterwards proves that nothing asks again once the answer was yes.
  vlx_testing::StopWhen stop([&] { return ++asked == 2; });
  auto r = solve_second_order(m, 0, {}, stop);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind(), SecondOrderError::Kind::Interrupted);
  EXPECT_EQ(asked, 2);
  // Both predicates share this counter by reference, so it has to start from zero again before the
  // second run.
  asked = 0;
  vlx_testing::StopWhen stop_probes([&] { return ++asked == 5; });
  // The bisection runs many probes. The same request must reach them and end the whole search as
  // interrupted, rather than counting as the outcome of a single probe.
  auto b = buckling_lambda_bisection(m, std::nullopt, 0, {}, stop_probes);
  ASSERT_FALSE(b.ok());
  EXPECT_EQ(b.error().kind(), SecondOrderError::Kind::Interrupted);
  EXPECT_EQ(asked, 5);
  // Never asked to stop: the same result as without a request.
  auto plain = solve_second_order(m, 0, {});
  vlx_testing::StopWhen no([] { return false; });
  auto asked_never = solve_second_order(m, 0, {}, no);
  ASSERT_TRUE(plain.ok() && asked_never.ok());
  // Asking must have no side effect on the numbers, so the two results are compared for equality
  // without a tolerance.
  EXPECT_EQ(plain->results.cases[0], asked_never->results.cases[0]);
}
