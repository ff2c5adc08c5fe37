// Linear, two-state and on-state buckling and the critical-multiplier
// bisection: Euler loads of a pinned column and a cantilever, the two-state
// shift by one, the bisection against the eigen solve and its bracket rules,
// the on-state pencil against the two-state one, and the error texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "analysis/second_order/lambda_bisection.hpp"
#include "analysis/stability/buckling.hpp"
#include "analysis/stability_models.hpp"
#include "analysis/statics/static_pipeline.hpp"
#include "analysis/tangent/tangent_state.hpp"

using namespace vlx_analysis;
using namespace vlx_analysis::statics;
using namespace vlx_analysis::stability;
using namespace vlx_stab;
using vlx_model::Model;

namespace {

// Holds the buckling solvers to known answers and to each other. Small column and portal models go
// through an eigen solve, an inertia bisection and a solve on a given tangent state; where these
// pose the same problem, their multipliers must agree. Most load cases are named by zero-based
// position in load_cases, not by id. The helper functions record a failure and return an empty or
// NaN result, so a test that reads entries has to check the size first. Refusals are compared by
// full text, except where a test asks only for failure or for the error kind.
constexpr double kL = 6.0;

// Uses EXPECT because gtest's fatal ASSERT cannot be used in a function that returns a value. On
// failure the caller receives an empty list, which is also what a valid load without positive
// multipliers gives.
std::vector<double> loads_ok(const Model& m, size_t c) {
  auto r = buckling_loads(m, c);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message());
  return r.ok() ? r.value() : std::vector<double>{};
}

// With cte empty the pencil is K against KG of the variable case; with a case index, the stiffness
// is first reduced by KG of that constant case, and the multipliers scale the variable case on top
// of it.
std::vector<BucklingMode> modes_ok(const Model& m, std::optional<size_t> cte, size_t var) {
  auto r = buckling_modes_impl(m, cte, var);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message());
  return r.ok() ? r.value() : std::vector<BucklingMode>{};
}

// Adds the prefix that refusals of the unsupported kind carry, so the tables below hold just the
// part that differs.
std::string unsupported(const std::string& text) { return "assembly error: unsupported: " + text; }

// Unit compression at the top of a column, case 0; a pull, case 1.
Model column(bool cantilevered) {
  // Eight elements give nine nodes, so node 9 is the loaded top in both models. The cases have ids
  // 1 and 2 but are addressed as 0 and 1.
  Model m = cantilevered ? cantilever(8, kL) : pinned_column(8, kL);
  m.load_cases.push_back(tip_case(1, 9, -1.0, 0.0));
  m.load_cases.push_back(tip_case(2, 9, 1.0, 0.0));
  return m;
}

// The tight default tolerance lets results be compared to about 1e-9. A failure yields NaN, which
// also fails any EXPECT_NEAR made with it.
double bisect(const Model& m, std::optional<size_t> cte, size_t var, double tol = 1e-12, double lmax = 1e12) {
  vlx_analysis::second_order::SecondOrderOptions o;
  o.lambda_tol_rel = tol;
  o.lambda_max = lmax;
  auto r = vlx_analysis::second_order::buckling_lambda_bisection(m, cte, var, o);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message());
  return r.ok() ? r.value() : NAN;
}

}  // namespace

TEST(Buckling, EulerLoadsOfPinnedColumnAndCantilever) {
  // Euler load of the pinned column, pi^2 EI / L^2. As the reference force is 1, the multipliers
  // are the critical forces themselves.
  const double euler = kPi * kPi * kEI / (kL * kL);
  const std::vector<double> pinned = loads_ok(column(false), 0);
  ASSERT_GE(pinned.size(), 2u);
  EXPECT_NEAR(pinned[0] / euler, 1.0, 1e-4);
  // The second mode has two half-waves, hence four times the first load. Its tolerance is ten
  // times wider because the same eight elements follow the shorter waves less closely.
  EXPECT_NEAR(pinned[1] / (4 * euler), 1.0, 1e-3);
  EXPECT_TRUE(std::is_sorted(pinned.begin(), pinned.end()));
  const std::vector<double> cant = loads_ok(column(true), 0);
  ASSERT_FALSE(cant.empty());
  // A cantilever buckles like a pinned column of twice its length, so its load is a quarter of the
  // pinned one.
  EXPECT_NEAR(cant[0] / (euler / 4), 1.0, 1e-4);
  // A pull has no positive multiplier.
  EXPECT_TRUE(loads_ok(column(false), 1).empty());
}

TEST(Buckling, ModesHaveUnitCrestAndZeroBlockedDofs) {
  const Model m = column(false);
  const std::vector<BucklingMode> modes = modes_ok(m, std::nullopt, 0);
  const std::vector<double> loads = loads_ok(m, 0);
  // Both entry points must list the same multipliers in the same order; the loop pairs them by
  // index.
  ASSERT_EQ(modes.size(), loads.size());
  for (size_t k = 0; k < modes.size(); ++k) {
    EXPECT_NEAR(modes[k].lambda / loads[k], 1.0, 1e-10);
    const auto& s = modes[k].shape;
    // Shapes cover all degrees of freedom, six for each of the nine nodes, with the blocked ones
    // written as zeros rather than left out.
    ASSERT_EQ(s.size(), 9u * 6u);
    EXPECT_FALSE(modes[k].warping_admitted);
    double big = 0.0;
    for (double v : s) big = std::max(big, std::abs(v));
    // Exactly 1 is expected because the largest entry is divided by itself. The next line asks for
    // +1 and not -1, which fixes the sign that an eigenvector otherwise leaves open.
    EXPECT_EQ(big, 1.0);
    EXPECT_NE(std::find(s.begin(), s.end(), 1.0), s.end());
    // Pinned base dx, dy, roller dy, and the components the plane option fixes.
    EXPECT_EQ(s[0], 0.0);
    EXPECT_EQ(s[1], 0.0);
    EXPECT_EQ(s[8 * 6 + 1], 0.0);
    for (size_t p = 0; p < 9; ++p)
      for (size_t c : {2, 3, 4}) EXPECT_EQ(s[p * 6 + c], 0.0);
  }
}

TEST(Buckling, TwoStateWithTheSameCaseShiftsEveryMultiplierByOne) {
  Model m = column(false);
  // With multipliers at or below 1 the constant state would already be unstable and the solve
  // refused, so the load has to stay under the first critical one.
  m.load_cases[0] = tip_case(1, 9, -1e5, 0.0);  // multipliers all above 1
  const auto one = modes_ok(m, std::nullopt, 0);
  const auto two = modes_ok(m, 0, 0);
  ASSERT_EQ(one.size(), two.size());
  // When the constant and the variable case are the same, K - KG - lambda KG = K - (1 + lambda)
  // KG, so each multiplier drops by one. The tolerance grows with the multiplier, as the higher
  // ones are large.
  for (size_t k = 0; k < one.size(); ++k) EXPECT_NEAR(two[k].lambda, one[k].lambda - 1.0, 1e-8 * one[k].lambda);
}

TEST(Buckling, ErrorTexts) {
  const Model m = column(false);
  Model tensile_only = m;
  tensile_only.load_cases = {tip_case(1, 9, 0.0, 1.0)};  // bending only: no axial force at all
  Model unstable = m;
  unstable.load_cases[0] = tip_case(1, 9, -1e7, 0.0);  // far above the Euler load
  Model cabled = m;
  cabled.cable_elements.push_back({1, 1, 9, 7.0, 1e8, 10.0});
  const std::string zero =
      "buckling: variable load case 0 produces zero axial force in every bar — there is no geometric stiffness to "
      "amplify (NOTE: the legacy solver substitutes a uniform unit compression here; vantelorix rejects by design — "
      "pass an explicit non-zero reference case)";
  // Each row keeps a result that is already computed, so all calls run while the table is built
  // and the loop just compares.
  struct Row {
    const char* name;
    vlx_base::Result<std::vector<BucklingMode>, AnalysisError> r;
    std::string text;
  };
  std::vector<Row> rows;
  // The model has two cases, which makes 2 the first index out of range.
  rows.push_back({"variable out of range", buckling_modes_impl(m, std::nullopt, 2),
                  unsupported("buckling: variable load case 2 out of range")});
  rows.push_back({"constant out of range", buckling_modes_impl(m, 5, 0),
                  unsupported("buckling: constant load case 5 out of range")});
  rows.push_back({"zero axial", buckling_modes_impl(tensile_only, std::nullopt, 0), unsupported(zero)});
  // Case 0 is the overload and acts as the constant state here; the variable case 1 is a plain
  // pull, so the refusal can only come from the constant part.
  rows.push_back({"unstable constant", buckling_modes_impl(unstable, 0, 1),
                  unsupported("buckling: K − KG(constant case 0) is not positive-definite — the structure is already "
                              "unstable under the constant state alone")});
  // This text is compared without the "unsupported" prefix, since a model with cables is refused
  // through another kind of error.
  rows.push_back({"cables", buckling_modes_impl(cabled, std::nullopt, 0),
                  "model carries cable elements, which the linear buckling pencil (K, KG) cannot represent (an exact "
                  "catenary is a geometric nonlinearity; cables are analysed by solve_cable_static); it would need a cable-aware geometric stiffness on a converged solve_cable_static state"});
  for (const auto& row : rows) {
    ASSERT_FALSE(row.r.ok()) << row.name;
    EXPECT_EQ(row.r.error().message(), row.text) << row.name;
  }
  auto out = buckling_loads(m, 2);
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error().message(), unsupported("buckling: reference load case 2 out of range"));
  Model none = m;
  none.load_cases.clear();
  // With no load cases even index 0 is out of range, so an empty model gets the same refusal as a
  // wrong index.
  auto empty = buckling_loads(none, 0);
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error().message(), unsupported("buckling: reference load case 0 out of range"));
  // A mechanism: the roller taken away leaves the column free to swing.
  Model loose = m;
  loose.supports.pop_back();
  auto mech = buckling_loads(loose, 0);
  // Only the refusal is required here; the text is left open.
  ASSERT_FALSE(mech.ok());
}

TEST(LambdaBisection, EqualsTheFirstBucklingLoadAndHonoursTheBracketRules) {
  const Model m = column(false);
  // The eigen solve supplies the reference, so this test shows that two independent routes agree
  // rather than repeating the Euler check.
  const double first = loads_ok(m, 0).front();
  const double lam = bisect(m, std::nullopt, 0);
  EXPECT_NEAR(lam / first, 1.0, 1e-9);
  // A loose tolerance still brackets the multiplier within it.
  const double loose = bisect(m, std::nullopt, 0, 1e-3);
  EXPECT_NEAR(loose / first, 1.0, 1e-3);

  // Constant = variable: lambda - 1.
  Model big = m;
  // The case is scaled to a fifth of the critical load, so its own multiplier is 5; taken also as
  // the constant state it uses up 1 and leaves 4.
  big.load_cases[0] = tip_case(1, 9, -first / 5.0, 0.0);
  EXPECT_NEAR(bisect(big, 0, 0), 4.0, 1e-8);

  // A multiplier below 1, found even when lambda_max is below it.
  Model over = m;
  over.load_cases[0] = tip_case(1, 9, -first / 0.8, 0.0);
  // The tolerance is spelled out only to reach the last argument, lambda_max = 0.5. The load is
  // 1/0.8 of the critical one, so the answer 0.8 lies above that limit and must still be returned.
  EXPECT_NEAR(bisect(over, std::nullopt, 0, 1e-12, 0.5), 0.8, 1e-9);
}

TEST(LambdaBisection, ErrorTexts) {
  using vlx_analysis::second_order::buckling_lambda_bisection;
  using vlx_analysis::second_order::SecondOrderOptions;
  const Model m = column(false);
  Model zero = m;
  // This third case has a transverse force alone. It gives the zero model a valid index 2, while
  // the same index on the plain model is out of range; the table uses both.
  zero.load_cases.push_back(tip_case(3, 9, 0.0, 1.0));
  Model unstable = m;
  unstable.load_cases[0] = tip_case(1, 9, -1e7, 0.0);
  Model cabled = m;
  cabled.cable_elements.push_back({1, 1, 9, 7.0, 1e8, 10.0});
  SecondOrderOptions bad;
  // Zero is the excluded lower end of the allowed range for the relative tolerance.
  bad.lambda_tol_rel = 0.0;
  struct Row {
    const char* name;
    // Rows point at the models above, which must therefore outlive the table.
    const Model* model;
    std::optional<size_t> cte;
    size_t var;
    SecondOrderOptions opts;
    std::string text;
  };
  // The "no flip" row uses the pull: it adds stiffness, so the count of negative pivots never
  // changes and the search ends at lambda_max. That is an error here, while the eigen solve
  // answers the same load with an empty list.
  const std::vector<Row> rows{
      {"options", &m, std::nullopt, 0, bad, "bad second-order options: lambda_tol_rel must be finite, > 0 and < 1"},
      {"variable range", &m, std::nullopt, 2, {}, "second-order: variable load case 2 out of range (model has 2)"},
      {"constant range", &m, 2, 0, {}, "second-order: constant load case 2 out of range (model has 2)"},
      {"zero variable", &zero, std::nullopt, 2, {},
       "lambda-bisection: variable load case 2 produces zero axial force in every bar — there is no geometric "
       "stiffness to scale (NOTE: the legacy solver substitutes a uniform unit compression here; vantelorix rejects "
       "by design — pass an explicit non-zero reference case)"},
      {"unstable constant", &unstable, 0, 1, {},
       "lambda-bisection: K − KG(constant case 0) is not positive-definite — the structure is already unstable under "
       "the constant state alone"},
      {"no flip", &m, std::nullopt, 1, {},
       "lambda-bisection: no inertia flip below lambda_max = 1.000e12 — this load direction does not buckle (e.g. an "
       "all-tension variable state)"},
      {"cables", &cabled, std::nullopt, 0, {},
       "analysis layer failed: model carries cable elements, which the FLAMBEMENT lambda-bisection (K, KG pencil) "
       "cannot represent (an exact catenary is a geometric nonlinearity; cables are analysed by solve_cable_static); it would need a cable-aware geometric stiffness on a converged solve_cable_static "
       "state"},
  };
  for (const auto& row : rows) {
    auto r = buckling_lambda_bisection(*row.model, row.cte, row.var, row.opts);
    ASSERT_FALSE(r.ok()) << row.name;
    EXPECT_EQ(r.error().message(), row.text) << row.name;
  }
}

TEST(OnStateBuckling, TangentOfOneCaseWithTheLoadsOfAnotherIsTheTwoStatePencil) {
  Model m = portal(2);
  // Becomes index 2: a force of -2e5 along the third axis at node 3, used below both as a raw load
  // list and as a variable case.
  m.load_cases.push_back({3, std::nullopt, {vlx_model::NodalForce{3, 0, 0, -2e5, 0, 0, 0}}});
  auto solved = solve_static(m);
  ASSERT_TRUE(solved.ok());
  auto t = tangent::TangentState::of_static_case(m, *solved, 0);
  ASSERT_TRUE(t.ok());
  // The state of case 0 supplies K - KG(state) and the loads of case 2 supply the geometric
  // stiffness to amplify, the same pencil as constant case 0 with variable case 2.
  auto on = buckling_on_state(m, *t, m.load_cases[2].loads);
  ASSERT_TRUE(on.ok()) << on.error().message();
  const auto two = modes_ok(m, 0, 2);
  ASSERT_EQ(on->size(), two.size());
  ASSERT_FALSE(two.empty());
  for (size_t k = 0; k < two.size(); ++k) {
    EXPECT_NEAR((*on)[k].lambda / two[k].lambda, 1.0, 1e-10);
    // Entries can be compared one by one only because both routes scale to a unit crest with a
    // fixed sign. The tolerance is absolute, which suits values between -1 and 1.
    for (size_t i = 0; i < two[k].shape.size(); ++i) EXPECT_NEAR((*on)[k].shape[i], two[k].shape[i], 1e-7);
  }
  // An all-tension additional load: a valid empty list.
  auto pull = buckling_on_state(m, *t, m.load_cases[1].loads);
  ASSERT_TRUE(pull.ok()) << pull.error().message();
  // Tension and no axial force differ: tension gives a valid problem without positive multipliers,
  // whereas the empty load list below leaves no geometric stiffness at all.
  EXPECT_TRUE(pull->empty());
  // No axial force at all: refused.
  auto none = buckling_on_state(m, *t, {});
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().message(),
            unsupported("buckling-on-state: the additional load produces zero axial force in every active bar — "
                        "there is no geometric stiffness to amplify (NOTE: the legacy solver substitutes a uniform "
                        "unit compression here; vantelorix rejects by design — pass an explicit non-zero additional "
                        "load)"));
}

TEST(OnStateBuckling, GateComesFirstThenTheStateItself) {
  Model m = portal(2);
  Model other = m;
  // One percent on a single modulus is enough to make this another model. A tangent taken from it
  // must not be combined with m, even though node and bar numbering match.
  other.materials[0].e *= 1.01;
  auto solved = solve_static(other);
  ASSERT_TRUE(solved.ok());
  auto foreign = tangent::TangentState::of_static_case(other, *solved, 0);
  ASSERT_TRUE(foreign.ok());
  // Even with loads that would fail later, the fingerprint speaks first.
  auto r = buckling_on_state(m, *foreign, {});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind(), AnalysisError::Kind::ModelFingerprintMismatch);

  // A state beyond its own buckling load.
  Model heavy = m;
  heavy.load_cases[0].loads = {vlx_model::NodalForce{2, 0, 0, -1e9, 0, 0, 0},
                               vlx_model::NodalForce{3, 0, 0, -1e9, 0, 0, 0}};
  auto hs = solve_static(heavy);
  // The static solve succeeds under this load, so instability of the state is noticed only when
  // its reduced stiffness has to be positive-definite.
  ASSERT_TRUE(hs.ok());
  auto ht = tangent::TangentState::of_static_case(heavy, *hs, 0);
  ASSERT_TRUE(ht.ok());
  auto u = buckling_on_state(heavy, *ht, heavy.load_cases[0].loads);
  ASSERT_FALSE(u.ok());
  EXPECT_EQ(u.error().message(),
            unsupported("buckling-on-state: K − KG(state) is not positive-definite — the structure is already "
                        "unstable under the locked-in stage state alone"));
}

TEST(UnitCrest, SignedLargestEntryFirstOnTies) {
  vlx_assembly::DofMap map;
  map.n_nodes = 1;
  // Free entries hold positions in the reduced vector: 0, 2, 3 and 5 of the node take values 0, 1,
  // 2 and 3, and the two fixed entries become 0.
  map.entries = {0, vlx_assembly::DofMap::kFixed, 1, 2, vlx_assembly::DofMap::kFixed, 3};
  map.n_free = 4;
  // The magnitudes -2 and 2 tie and the first wins, so everything is divided by -2: 0.5 gives
  // -0.25, -2 gives 1, 2 gives -1 and 1 gives -0.5.
  EXPECT_EQ(scatter_unit_crest({0.5, -2.0, 2.0, 1.0}, map), (std::vector<double>{-0.25, 0.0, 1.0, -1.0, 0.0, -0.5}));
}
