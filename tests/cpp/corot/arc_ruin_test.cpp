// Arc-length paths and the ruin load: the von Mises truss against its
// closed-form equilibrium path, a straight column against linear buckling.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include <gtest/gtest.h>

#include "analysis/arc_length/arc_length_trace.hpp"
#include "analysis/arc_length/ruin_load.hpp"
#include "analysis/stability/buckling.hpp"
#include "fixtures.hpp"
#include "child_run.hpp"
#include "stop_when.hpp"

namespace {

using namespace vlx_analysis::arc_length;
using vlx_model::Model;

// Half span, apex height and reference load of the truss. Load factors are multiples of kF, so a
// traced lambda is compared with the closed form as lambda * kF.
constexpr double kA = 1.0, kH = 0.2, kF = 1e4;
// Axial stiffness used by the closed forms for both the truss and the column. It has to agree with
// the section and material that frame_props(false) gives the bars, or the paths no longer match.
constexpr double kEA = 0.02 * 2.1e8;

// Two pin-ended bars from (+-a, 0, 0) to the apex (0, 0, h); every rotation
// and the apex's horizontal motion blocked, so the apex moves only along Z
// under the downward force F.
Model von_mises() {
  Model m = vlx_test::base_model(vlx_test::frame_props(false));
  m.nodes = {{1, {-kA, 0.0, 0.0}}, {2, {0.0, 0.0, kH}}, {3, {kA, 0.0, 0.0}}};
  m.bars = {vlx_test::bar(1, 1, 2), vlx_test::bar(2, 2, 3)};
  for (auto& b : m.bars) b.releases = {true, true, true, true};
  // The apex comes last on purpose of the next line: supports[2] is node 2, and only its Z
  // translation is freed. Reordering this list would free a base node instead.
  m.supports = {vlx_test::clamp(1), vlx_test::clamp(3), vlx_test::clamp(2)};
  m.supports[2].blocked[2] = false;
  m.load_cases.push_back({1, std::nullopt, {vlx_model::NodalForce{2, 0, 0, -kF, 0, 0, 0}}});
  return m;
}

// lambda F from the apex's downward displacement w.
double truss_load(double w) {
  // Each bar carries EA / l0 times its shortening, projected on the vertical by (kH - w) / l. At w
  // = 0.05, l0 is 1.01980 and l is 1.01119, which gives about 1.053e4, or lambda near 1.05. The
  // load is zero at w = 0 and again at w = kH, where the bars lie flat, and negative just beyond;
  // its first maximum is near w = 0.085.
  const double l0 = std::hypot(kA, kH), l = std::hypot(kA, kH - w);
  return 2.0 * (kEA / l0) * (l0 - l) * (kH - w) / l;
}

TEST(ArcLength, VonMisesTrussFollowsItsPathThroughTheLimitPoint) {
  ArcOptions o;
  o.arc_length = 0.01;
  o.max_steps = 40;
  auto r = arc_length_trace(von_mises(), o);
  ASSERT_TRUE(r.ok()) << r.error().message();
  const ArcTrace& t = *r;
  // The unloaded start counts as a point, so 40 steps give 41.
  ASSERT_EQ(t.points.size(), 41u);
  double peak = 0.0;
  // Six values per node: index 6 + 2 is the Z displacement of the second node, the apex, negated
  // because w counts downward. The peak sets an absolute tolerance, since a relative one would be
  // meaningless where the load passes through zero.
  for (const auto& p : t.points) peak = std::max(peak, truss_load(-p.displacements[6 + 2]));
  size_t top = 0;
  for (size_t i = 0; i < t.points.size(); ++i) {
    const double w = -t.points[i].displacements[6 + 2];
    EXPECT_NEAR(t.points[i].lambda * kF, truss_load(w), 1e-6 * peak) << "point " << i;
    if (t.points[i].lambda > t.points[top].lambda) top = i;
  }
  // Past the limit point the load factor falls and the tangent turns negative.
  ASSERT_GT(top, 0u);
  // The checks below read two points beyond the highest one, so the trace has to reach that far.
  ASSERT_LT(top + 2, t.points.size());
  EXPECT_LT(t.points[top + 2].lambda, t.points[top + 1].lambda);
  ASSERT_FALSE(t.crossings.empty());
  // A crossing is the index of the first point whose count of negative pivots differs from the
  // point before it, hence the look at c - 1.
  const uint64_t c = t.crossings[0];
  EXPECT_EQ(t.points[c].n_neg, 1u);
  EXPECT_EQ(t.points[c - 1].n_neg, 0u);
  // The true limit point falls between two sampled points. The highest sample may lie just before
  // it, and the sign change then shows at top + 1, or just after it, and the change shows at top
  // itself.
  EXPECT_TRUE(c == top + 1 || c == top) << c << " vs " << top;
  // The list must hold every change of n_neg and nothing else, whichever way the count moves.
  for (size_t i = 1; i < t.points.size(); ++i) {
    const bool listed = std::find(t.crossings.begin(), t.crossings.end(), i) != t.crossings.end();
    EXPECT_EQ(listed, t.points[i].n_neg != t.points[i - 1].n_neg);
  }
}

TEST(ArcLength, StepsStopsCutsAndFailures) {
  const Model m = von_mises();
  ArcOptions o;
  o.arc_length = 0.01;
  o.max_steps = 1;
  auto one = arc_length_trace(m, o);
  ASSERT_TRUE(one.ok());
  EXPECT_LE(one->points.size(), 2u);

  o.max_steps = 100;
  // Half the load at w = 0.05, a factor of about 0.53. It lies below the limit point, so the
  // rising branch reaches it. The trace must end with the first point at or above it, which is why
  // the last but one is still below.
  o.stop_lambda = 0.5 * truss_load(0.05) / kF;
  auto stopped = arc_length_trace(m, o);
  ASSERT_TRUE(stopped.ok());
  EXPECT_GE(stopped->points.back().lambda, o.stop_lambda);
  EXPECT_LT(stopped->points[stopped->points.size() - 2].lambda, o.stop_lambda);

  // A first step that flattens the bars (the elements refuse it), one
  // iteration and no cut allowed.  (A tolerance below rounding no longer
  // fails: the bound stops at the rounding floor.)
  ArcOptions hard;
  // The step is five times the rise of the truss. With no cuts allowed, the first refused attempt
  // ends the trace.
  hard.arc_length = 1.0;
  hard.tol_rel = 1e-300;
  hard.max_iterations = 1;
  hard.max_cuts = 0;
  auto failed = arc_length_trace(m, hard);
  ASSERT_FALSE(failed.ok());
  ASSERT_EQ(failed.error().kind(), ArcError::Kind::StepFailed);
  const ArcStepFailure& f = *failed.error().step_failure();
  EXPECT_EQ(f.step, 1u);
  EXPECT_EQ(f.cuts, 0u);
  // The refusal comes at the predictor, before a corrector iteration is counted, and the retained
  // trace holds just the starting point.
  EXPECT_EQ(f.iterations, 0u);
  EXPECT_EQ(f.trace.points.size(), 1u);
  EXPECT_EQ(f.delta_l, 1.0);
  // The predictor turns the bars further than the element represents: the
  // failure names that check, not a residual it never formed.
  EXPECT_EQ(f.end, ArcAttemptEnd::ElementRefused);
  EXPECT_TRUE(failed.error().message().starts_with("arc-length trace: step 1 failed after 0 cuts (last attempt: Delta l "
                                                   "= 1.000e0, 0 iterations, an element refused the trial state, bar "))
      << failed.error().message();
  EXPECT_TRUE(failed.error().message().ends_with("; 1 converged points retained (the exception's trace)"));
  // Long steps reach the limit point badly; cuts shorten them and the path
  // goes on, the arc length growing back when iterations are few.
  ArcOptions coarse;
  // This arc length is larger than the whole displacement up to the limit point, about 0.085, so
  // cuts are needed. The points accepted after them must still lie on the closed-form path.
  coarse.arc_length = 0.15;
  coarse.max_steps = 10;
  coarse.desired_iterations = 4;
  auto cut = arc_length_trace(m, coarse);
  ASSERT_TRUE(cut.ok()) << cut.error().message();
  EXPECT_GT(cut->total_cuts, 0u);
  for (const auto& p : cut->points)
    EXPECT_NEAR(p.lambda * kF, truss_load(-p.displacements[6 + 2]), 1e-6 * truss_load(0.05));
  // Kept short, the steps crawl: the trace does not pass for complete.
  coarse.desired_iterations = 0;
  auto crawled = arc_length_trace(m, coarse);
  ASSERT_FALSE(crawled.ok());
  ASSERT_EQ(crawled.error().kind(), ArcError::Kind::Stalled);
  const ArcStepFailure& s = *crawled.error().step_failure();
  // All ten steps were accepted and add to the start, so this ending differs from StepFailed: it
  // is reported because the arc length has shrunk below 0.15 / 16 = 0.009375.
  EXPECT_EQ(s.trace.points.size(), 11u);
  EXPECT_LT(s.delta_l, coarse.arc_length / 16.0);
  EXPECT_TRUE(crawled.error().message().starts_with("arc-length trace: stopped short after 10 steps: "))
      << crawled.error().message();
}

TEST(ArcLength, OptionAndStartRefusals) {
  Model zero = von_mises();
  // Only the load is nulled; the rest of the model stays that of the truss, so the refusals
  // further down come from the load alone.
  zero.load_cases[0].loads = {vlx_model::NodalForce{2, 0, 0, 0, 0, 0, 0}};
  // The rows fill ArcOptions by position. Each keeps acceptable values up to the field under test,
  // so a new or moved member in ArcOptions shifts the values and the row would test another field.
  struct Row {
    ArcOptions o;
    std::string text;
  } rows[] = {
      {{0.0}, "bad arc-length options: arc_length must be finite and > 0"},
      {{INFINITY}, "bad arc-length options: arc_length must be finite and > 0"},
      {{1.0, 0}, "bad arc-length options: max_steps must be >= 1"},
      {{1.0, 1, 0}, "bad arc-length options: max_iterations must be >= 1"},
      {{1.0, 1, 1, 0.0}, "bad arc-length options: tol_rel must be finite and > 0"},
      {{1.0, 1, 1, 1e-10, -0.0 - 1.0}, "bad arc-length options: tol_abs must be finite and >= 0"},
      {{1.0, 1, 1, 1e-10, 0.0, 0, 0, 0.0}, "bad arc-length options: stop_lambda must be > 0 (or +inf)"},
      {{1.0, 1, 1, 1e-10, 0.0, 0, 0, INFINITY, NAN}, "bad arc-length options: stop_disp_inf must be > 0 (or +inf)"},
  };
  for (const Row& row : rows) {
    auto r = arc_length_trace(von_mises(), row.o);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), row.text);
  }
  ArcOptions o;
  o.arc_length = 0.01;
  auto z = arc_length_trace(zero, o);
  ASSERT_FALSE(z.ok());
  EXPECT_EQ(z.error().kind(), ArcError::Kind::ZeroLoad);
  auto rz = ruin_load(zero, RuinOptions{});
  ASSERT_FALSE(rz.ok());
  EXPECT_EQ(rz.error().kind(), RuinError::Kind::ZeroLoad);
}

// A straight cantilever column along x under an axial tip load.
Model column(double fx) {
  // Twenty bars over a length of 10 put the tip at node 21, whose displacements start at index 6 *
  // 20. A negative fx compresses the column.
  Model m = vlx_test::cantilever(20, 10.0, vlx_test::frame_props(false));
  m.load_cases[0].loads = {vlx_model::NodalForce{21, fx, 0, 0, 0, 0, 0}};
  return m;
}

TEST(RuinLoad, ColumnBracketsTheFirstBucklingMultiplier) {
  // With a unit load the multiplier is itself the buckling force, directly comparable with the
  // linear result.
  const Model m = column(-1.0);
  auto lin = vlx_analysis::stability::buckling_loads(m, 0);
  ASSERT_TRUE(lin.ok()) << lin.error().message();
  auto r = ruin_load(m, RuinOptions{});
  ASSERT_TRUE(r.ok()) << r.error().message();
  const double first = lin->front();
  EXPECT_NEAR(r->lambda_lower, first, 1e-3 * first);
  EXPECT_NEAR(r->lambda_upper, first, 1e-3 * first);
  // The bracket must be far narrower, 1e-6, than its agreement with linear buckling, 1e-3.
  EXPECT_LE(r->lambda_upper - r->lambda_lower, 1e-6 * r->lambda_upper);
  ASSERT_TRUE(std::holds_alternative<TangentIndefinite>(r->oracle));
  // The upper bound is the very multiplier at which the tangent was found indefinite, so the two
  // are compared exactly.
  EXPECT_EQ(std::get<TangentIndefinite>(r->oracle).lambda, r->lambda_upper);
  EXPECT_TRUE(oracle_text(r->oracle).starts_with("tangent_indefinite(lambda="));
  // The lower-bound state is the shortened straight column.
  EXPECT_LT(r->displacements[6 * 20], 0.0);
  // Axial shortening is N L / EA with N = lambda_lower * 1 and L = 10.
  EXPECT_NEAR(r->displacements[6 * 20], -r->lambda_lower * 10.0 / kEA, 1e-6 * r->lambda_lower * 10.0 / kEA);
}

TEST(RuinLoad, StableDirectionEndsAtTheCapAfterFortyProbes) {
  uint64_t probes = 0;
  // The callback never asks for a stop; it only counts how often the search polls it, once per
  // probe.
  vlx_testing::StopWhen count([&] {
    ++probes;
    return false;
  });
  // The load is a tiny tension, which does not buckle the column. The expected 40 probes rest on
  // the default RuinOptions, so changing those defaults can change the count.
  auto r = ruin_load(column(1e-9), RuinOptions{}, count);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind(), RuinError::Kind::StableUpToMax);
  EXPECT_EQ(probes, 40u);
  EXPECT_EQ(r.error().message(),
            "ruin-load: stable at every certified multiplier up to lambda_max = 1.000e12 \xe2\x80\x94 this load "
            "direction does not fail below the cap");
  RuinOptions same;
  // With the cap equal to the start, the first probe is already the last.
  same.lambda_max = same.lambda_init;
  probes = 0;
  auto at_once = ruin_load(column(1e-9), same, count);
  ASSERT_FALSE(at_once.ok());
  EXPECT_EQ(probes, 1u);
}

TEST(RuinLoad, OptionTextsAndOracleForms) {
  // Starts from the defaults and applies one edit, so each row breaks a single rule and the
  // message can be tied to it.
  auto with = [](auto edit) {
    RuinOptions o;
    edit(o);
    return o;
  };
  struct Row {
    RuinOptions o;
    std::string text;
  } rows[] = {
      {with([](RuinOptions& o) { o.newton.substeps = 0; }), "substeps must be >= 1"},
      {with([](RuinOptions& o) { o.newton.tol_rel = NAN; }), "tol_rel must be finite and > 0"},
      {with([](RuinOptions& o) { o.lambda_init = 0.0; }), "lambda_init must be finite and > 0"},
      {with([](RuinOptions& o) { o.growth = 1.0; }), "growth must be finite and > 1"},
      {with([](RuinOptions& o) {
         // Both ends are set because the rule compares them: the cap 1 lies below the start 2,
         // though each is a valid number by itself.
         o.lambda_init = 2.0;
         o.lambda_max = 1.0;
       }),
       "lambda_max must be finite and >= lambda_init"},
      {with([](RuinOptions& o) { o.lambda_tol_rel = 1.0; }), "lambda_tol_rel must be finite, > 0 and < 1"},
  };
  for (const Row& row : rows) {
    auto r = ruin_load(column(-1.0), row.o);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "bad ruin-load options: " + row.text);
  }
  // The forms fix the number format: twelve decimals for lambda, three for the residual, and an
  // exponent without plus sign or padding, so 0.004567 prints as 4.567e-3.
  EXPECT_EQ(oracle_text(TangentIndefinite{1234.5, 2}), "tangent_indefinite(lambda=1.234500000000e3, n_neg=2)");
  EXPECT_EQ(oracle_text(SingularTangent{0.25}), "singular_tangent(lambda=2.500000000000e-1)");
  EXPECT_EQ(oracle_text(Diverged{3.0, 30, 0.004567}), "diverged(lambda=3.000000000000e0, iters=30, residual=4.567e-3)");
}

std::string path_bits() {
  std::ostringstream s;
  // Hexadecimal output writes a finite double without rounding, so equal text means equal values
  // down to the last bit.
  s << std::hexfloat;
  auto r = ruin_load(column(-1.0), RuinOptions{});
  auto t = arc_length_trace(von_mises(), ArcOptions{0.01, 20});
  // Two failing children would print the same word and compare equal, so the test rejects this
  // word separately.
  if (!r.ok() || !t.ok()) return "failed";
  s << r->lambda_lower << ' ' << r->lambda_upper << ' ';
  for (double x : r->displacements) s << x << ' ';
  for (const auto& p : t->points) {
    s << p.lambda << ' ';
    for (double x : p.displacements) s << x << ' ';
  }
  return s.str();
}

TEST(RuinLoad, SameBitsForAnyWorkerCount) {
  // The test plays two roles. Run normally, it starts itself twice through the helper; with the
  // marker set it is a child and only prints. The child must return here, or it would start
  // children of its own.
  if (std::getenv("VLX_PATH_CHILD")) {
    // The whole result goes on one line, since the parent reads from the tag to the next newline.
    std::printf("STATE:%s\n", path_bits().c_str());
    return;
  }
  std::string a;
  // The first argument is the filter given to the child and has to match this test's name. After a
  // rename the child would run nothing and the tagged line would be empty.
  vlx_test::expect_same_line_with_one_and_eight_workers("RuinLoad.SameBitsForAnyWorkerCount", "VLX_PATH_CHILD",
                                                        "STATE:", &a);
  EXPECT_NE(a, "failed");
}

}  // namespace
