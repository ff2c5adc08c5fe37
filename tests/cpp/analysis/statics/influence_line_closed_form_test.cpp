// Influence lines of a two-span continuous beam (spans 6 m and 10 m) against
// the Mueller-Breslau closed forms: the interior reaction's line is the
// deflected shape of the simple beam under a unit load at that support, scaled
// to one there; the other reactions and the moments and shears follow by
// statics.  Then the same sweep, run with one and with eight workers in child
// processes, must give the same bits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/beam_models.hpp"
#include "child_run.hpp"
#include "analysis/statics/influence_line.hpp"
#include "pool/pool.hpp"


using namespace vlx_analysis;
using namespace vlx_analysis::statics;

namespace {

constexpr double kA = 6.0;   // interior support B
constexpr double kL = 16.0;  // end support C

// Nodes 1..17 at x = 0..16 (1 m bars 1..16, bar k from x = k-1 to k), pinned
// at A (node 1), rollers at B (node 7) and C (node 17).
vlx_model::Model two_span_beam() {
  return vlx_test::plane_beam(16, {1, 7, 17}, 1.0);
}

// Deflection (times EI) at `a` of a simple beam of span kL under a unit load at `xi`.
double simple_deflection(double a, double xi) {
  if (a <= xi) return (kL - xi) * a * (kL * kL - (kL - xi) * (kL - xi) - a * a) / (6.0 * kL);
  return xi * (kL - a) * (kL * kL - xi * xi - (kL - a) * (kL - a)) / (6.0 * kL);
}

// Upward reactions under a downward unit load at xi.
struct Reactions {
  double a, b, c;
};
Reactions reactions(double xi) {
  const double rb = simple_deflection(kA, xi) / simple_deflection(kA, kA);
  const double ra = ((kL - xi) - rb * (kL - kA)) / kL;
  return {ra, rb, 1.0 - ra - rb};
}

// Sagging moment and shear (left part's upward forces) at s under a downward unit load at xi.
double moment(double s, double xi) {
  const Reactions r = reactions(xi);
  return r.a * s + (s > kA ? r.b * (s - kA) : 0.0) - (s > xi ? s - xi : 0.0);
}
double shear(double s, double xi) {
  const Reactions r = reactions(xi);
  return r.a + (s > kA ? r.b : 0.0) - (s > xi ? 1.0 : 0.0);
}

std::vector<int64_t> all_nodes(int n) {
  std::vector<int64_t> ids;
  for (int i = 1; i <= n; ++i) ids.push_back(i);
  return ids;
}

}  // namespace

TEST(InfluenceLineClosedForm, TwoSpanBeamAgainstMuellerBreslau) {
  const vlx_model::Model m = two_span_beam();
  const std::vector<int64_t> nodes = all_nodes(17);
  // The unit load acts along +Y, so every value is minus the closed form of a downward load.
  struct Case {
    InfluenceEffect effect;
    double (*closed)(double xi);
  };
  const Case cases[] = {
      {ReactionEffect{1, 1}, [](double xi) { return -reactions(xi).a; }},
      {ReactionEffect{7, 1}, [](double xi) { return -reactions(xi).b; }},
      {ReactionEffect{17, 1}, [](double xi) { return -reactions(xi).c; }},
      // Bar 3 mid-span (s = 2.5), the support moment at B from the end of bar 6, bar 12 at a quarter (s = 11.25).
      {BarForceEffect{3, 0.5, 5}, [](double xi) { return -moment(2.5, xi); }},
      {BarForceEffect{6, 1.0, 5}, [](double xi) { return -moment(kA, xi); }},
      {BarForceEffect{7, 0.0, 5}, [](double xi) { return -moment(kA, xi); }},
      {BarForceEffect{12, 0.25, 5}, [](double xi) { return -moment(11.25, xi); }},
      // Ty is the force of the right part on the left one: minus the left part's upward forces.
      {BarForceEffect{3, 0.5, 1}, [](double xi) { return shear(2.5, xi); }},
      {BarForceEffect{12, 0.25, 1}, [](double xi) { return shear(11.25, xi); }},
  };
  for (const Case& c : cases) {
    auto line = influence_line(m, c.effect, nodes, 1);
    ASSERT_TRUE(line.ok()) << line.error().message();
    ASSERT_EQ(line->values.size(), nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
      const double xi = line->x[i];
      EXPECT_EQ(xi, static_cast<double>(i));
      EXPECT_NEAR(line->values[i], c.closed(xi), 1e-10) << "effect " << c.effect.index() << " at x = " << xi;
    }
  }
  // Spot values of the interior reaction: a load on B goes straight in, one on A or C not at all.
  auto rb = influence_line(m, ReactionEffect{7, 1}, {1, 7, 17}, 1);
  ASSERT_TRUE(rb.ok());
  EXPECT_NEAR(rb->values[0], 0.0, 1e-12);
  EXPECT_NEAR(rb->values[1], -1.0, 1e-12);
  EXPECT_NEAR(rb->values[2], 0.0, 1e-12);
}

namespace {

constexpr const char* kChildVar = "VLX_IL_CLOSED_FORM_CHILD";
constexpr const char* kTag = "influence-bits:";

// Every value of a long sweep for three effects, as hexadecimal bit patterns.
std::string sweep_bits() {
  vlx_model::Model m = vlx_test::plane_beam(240, {1, 61, 151, 241});
  const std::vector<int64_t> nodes = all_nodes(241);
  std::string out;
  const InfluenceEffect effects[] = {ReactionEffect{61, 1}, BarForceEffect{100, 0.3, 5}, DisplacementEffect{120, 5}};
  for (const InfluenceEffect& e : effects) {
    auto line = influence_line(m, e, nodes, 1);
    if (!line.ok()) return "error: " + line.error().message();
    for (double v : line->values) {
      uint64_t bits;
      std::memcpy(&bits, &v, sizeof bits);
      char hex[24];
      std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(bits));
      out += hex;
    }
  }
  return out;
}

}  // namespace

// The child's side, run only by the test below.
TEST(InfluenceLineClosedForm, PrintSweepBits) {
  if (std::getenv(kChildVar) == nullptr) GTEST_SKIP() << "run by InfluenceLineClosedForm.SameBitsWithOneAndEightWorkers";
  const std::string bits = sweep_bits();
  std::printf("%sthreads=%zu %s\n", kTag, vlx_pool::num_threads(), bits.c_str());
  std::fflush(stdout);
}

TEST(InfluenceLineClosedForm, SameBitsWithOneAndEightWorkers) {
  if (std::getenv(kChildVar) != nullptr) GTEST_SKIP() << "inside a child";
  const std::string one =
      vlx_test::tagged_line(vlx_test::run_self("InfluenceLineClosedForm.PrintSweepBits", "1", kChildVar).out, kTag);
  const std::string eight =
      vlx_test::tagged_line(vlx_test::run_self("InfluenceLineClosedForm.PrintSweepBits", "8", kChildVar).out, kTag);
  ASSERT_EQ(one.rfind("threads=1 ", 0), 0u) << one.substr(0, 80);
  ASSERT_EQ(eight.rfind("threads=8 ", 0), 0u) << eight.substr(0, 80);
  ASSERT_GT(one.size(), 3 * 241 * 16u);
  EXPECT_EQ(one.substr(10), eight.substr(10));
}
