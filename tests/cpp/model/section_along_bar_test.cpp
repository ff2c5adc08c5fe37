// Section properties along bars, study-abscissa resolution and CONTRG weights.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "model/contrg_variation.hpp"
#include "model/section_along_bar.hpp"
#include "model/study_abscissa.hpp"

using namespace vlx_model;

namespace {

// Fills both the stiffness fields and the optional ones. The scale multiplies sx to iz only, while
// ipol, the fibre ordinates and the ext values stay fixed, so full_props(0.7) gives iy = 5.6 but
// still ipol = 11.
Props full_props(double scale) {
  Props p;
  p.sx = 1.0 * scale; p.sy = 0.4 * scale; p.sz = 0.5 * scale;
  p.ix = 2.0 * scale; p.iy = 8.0 * scale; p.iz = 3.0 * scale;
  p.ipol = 11.0; p.vy = 0.3; p.wy = 0.4; p.vz = 0.5; p.wz = 0.6; p.exty = 0.01; p.extz = 0.02;
  return p;
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

// A constant section must ignore xi entirely, which is why -3.0, well off the bar, is expected to
// return the same record as 0.37.
TEST(PropsAt, ConstantReturnsEveryField) {
  const Props p = full_props(1.0);
  for (double xi : {0.0, 0.37, 1.0, -3.0}) EXPECT_EQ(props_at(SectionConstant{p}, xi), p);
}

// For axis 'z' the cube root of iy is interpolated linearly and then cubed: the roots of 8 and 1
// are 2 and 1, their mean is 1.5, and 1.5 cubed is 3.375. An optional shear area survives only if
// both stations give it, and ipol is dropped even when both do.
TEST(PropsAt, VarLinCubesTheHeightOfTheOtherAxis) {
  Props o, e;
  o.sx = 2; e.sx = 4; o.ix = 1; e.ix = 3;
  o.iy = 8; e.iy = 1; o.iz = 10; e.iz = 20;
  o.sy = 1.0; e.sy = 3.0; o.sz = 1.0;  // sz only at the origin
  o.ipol = 5.0; e.ipol = 5.0;
  for (char axis : {'z', 'Z'}) {
    const Props p = props_at(SectionVarLin{o, e, axis}, 0.5);
    EXPECT_DOUBLE_EQ(p.iy, 3.375);  // h = (2 + 1) / 2, not the linear 4.5
    EXPECT_DOUBLE_EQ(p.iz, 15.0);
    EXPECT_DOUBLE_EQ(p.sx, 3.0);
    EXPECT_DOUBLE_EQ(p.ix, 2.0);
    ASSERT_TRUE(p.sy.has_value());
    EXPECT_DOUBLE_EQ(*p.sy, 2.0);
    EXPECT_FALSE(p.sz.has_value());
    EXPECT_FALSE(p.ipol.has_value());
  }
  // Axis 'y': roles swapped, iz follows the cubed height.
  o.iz = 27; e.iz = 1;
  // The roots of 27 and 1 are 3 and 1, so the midpoint gives 2 cubed = 8, while iy now takes the
  // plain mean of 8 and 1.
  const Props q = props_at(SectionVarLin{o, e, 'y'}, 0.5);
  EXPECT_DOUBLE_EQ(q.iz, 8.0);    // h = (3 + 1) / 2
  EXPECT_DOUBLE_EQ(q.iy, 4.5);
  // Not clamped: xi = 2 extrapolates the height.
  EXPECT_NEAR(props_at(SectionVarLin{o, e, 'y'}, 2.0).iz, -1.0, 1e-12);  // h = 3 - 2*2
}

// The curve runs through 1/q, not q. For sx the three reciprocals are 1, 0.5 and 0.25, so each
// station must return its own value exactly. A shear area missing at one station is absent along
// the whole bar, even at the middle where m has it.
TEST(PropsAt, VarParaInterpolatesReciprocals) {
  Props o, m, e;
  o.sx = 1; m.sx = 2; e.sx = 4;
  o.ix = o.iy = o.iz = 1; m.ix = m.iy = m.iz = 1; e.ix = e.iy = e.iz = 1;
  o.sy = 1.0; m.sy = 1.0;  // sy missing at the extremity
  const SectionVarPara k{o, m, e};
  EXPECT_DOUBLE_EQ(props_at(k, 0.0).sx, 1.0);
  EXPECT_DOUBLE_EQ(props_at(k, 0.5).sx, 2.0);
  EXPECT_DOUBLE_EQ(props_at(k, 1.0).sx, 4.0);
  EXPECT_FALSE(props_at(k, 0.5).sy.has_value());
  // 1/q is the Lagrange quadratic through the three reciprocals.
  for (double xi : {0.1, 0.3, 0.77, 0.95}) {
    // The divisors are the node products (0-0.5)(0-1) = 0.5, 0.5(0.5-1) = -0.25 and 1(1-0.5) =
    // 0.5. The weights 1, 0.5 and 0.25 are the reciprocals of sx = 1, 2 and 4.
    const double lagrange = 1.0 * (xi - 0.5) * (xi - 1) / 0.5 + 0.5 * xi * (xi - 1) / -0.25 +
                            0.25 * xi * (xi - 0.5) / 0.5;
    EXPECT_NEAR(props_at(k, xi).sx, 1.0 / lagrange, 1e-14);
  }
}

TEST(PropsAt, VaryingKindsWithEqualStationsEqualConstant) {
  const Props p = full_props(0.7);
  Props want = p;  // varying kinds keep only the stiffness fields
  want.ipol = want.vy = want.wy = want.vz = want.wz = want.exty = want.extz = std::nullopt;
  // The fixed seed makes the twenty positions repeat from run to run, so a failure can be
  // reproduced.
  std::mt19937_64 rng(1);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int k = 0; k < 20; ++k) {
    const double xi = u(rng);
    for (const SectionKind& kind : {SectionKind{SectionVarLin{p, p, 'y'}}, SectionKind{SectionVarLin{p, p, 'z'}},
                                    SectionKind{SectionVarPara{p, p, p}}}) {
      const Props q = props_at(kind, xi);
      EXPECT_NEAR(q.sx, want.sx, 1e-15);
      EXPECT_NEAR(q.ix, want.ix, 1e-15);
      EXPECT_NEAR(q.iy, want.iy, 1e-14);
      EXPECT_NEAR(q.iz, want.iz, 1e-14);
      ASSERT_TRUE(q.sy && q.sz);
      EXPECT_NEAR(*q.sy, *want.sy, 1e-15);
      EXPECT_NEAR(*q.sz, *want.sz, 1e-15);
      EXPECT_FALSE(q.ipol || q.vy || q.wy || q.vz || q.wz || q.exty || q.extz);
    }
  }
}

namespace {

// Returns a value, so it cannot use ASSERT, which needs a void function. On failure it records the
// message and returns an empty list; callers that compare sizes then stop before indexing into it.
std::vector<StudyPoint> resolved(const SectionAbscissa& a, double L) {
  auto r = a.resolve(L);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message());
  return r.ok() ? r.value() : std::vector<StudyPoint>{};
}

}  // namespace

TEST(StudyAbscissa, ResolveTable) {
  const double third = 1.0 / 3.0, two_thirds = 2.0 / 3.0;
  // Each wanted point is written as distance s first, then relative position xi: 0.7 on a bar of
  // length 10 is {7, 0.7}. Out-of-range inputs are clamped to the bar, and the output is sorted
  // without merging equal points.
  const struct {
    const char* what;
    SectionAbscissa a;
    double L;
    std::vector<StudyPoint> want;
  } cases[] = {
      {"rel clamped, sorted, duplicates kept", SectionAbscissa::rel({0.7, -0.2, 0.7, 1.5}), 10.0,
       {{0, 0}, {7, 0.7}, {7, 0.7}, {10, 1}}},
      {"rel unsorted", SectionAbscissa::rel({1.0, 0.0, 0.5}), 4.0, {{0, 0}, {2, 0.5}, {4, 1}}},
      {"rel infinities clamp", SectionAbscissa::rel({INFINITY, -INFINITY}), 2.0, {{0, 0}, {2, 1}}},
      {"rel empty", SectionAbscissa::rel({}), 3.0, {}},
      {"abs on zero length", SectionAbscissa::abs({2.5, 0}), 0.0, {{0, 0}, {0, 0}}},
      {"abs on NaN length", SectionAbscissa::abs({2.5}), kNaN, {{kNaN, 0}}},
      {"abs", SectionAbscissa::abs({2.5}), 10.0, {{2.5, 0.25}}},
      {"abs beyond the bar", SectionAbscissa::abs({2.5, 7.0}), 5.0, {{2.5, 0.5}, {5, 1}}},
      {"abs negative", SectionAbscissa::abs({-1.0}), 5.0, {{0, 0}}},
      {"divisions 4", SectionAbscissa{AbscissaDivisions{4}}, 8.0,
       {{0, 0}, {2, 0.25}, {4, 0.5}, {6, 0.75}, {8, 1}}},
      {"divisions 0", SectionAbscissa{AbscissaDivisions{0}}, 4.0, {{0, 0}, {4, 1}}},
      {"divisions 3", SectionAbscissa{AbscissaDivisions{3}}, 3.0,
       {{0, 0}, {1, third}, {3.0 * two_thirds, two_thirds}, {3, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto got = resolved(c.a, c.L);
    ASSERT_EQ(got.size(), c.want.size());
    for (size_t k = 0; k < got.size(); ++k) {
      // xi is compared exactly, whereas s allows a few units of rounding because it comes from a
      // product with the length.
      EXPECT_EQ(got[k].xi, c.want[k].xi) << k;
      // NaN never equals itself, so the row with a NaN length needs its own test on s.
      if (std::isnan(c.want[k].s)) EXPECT_TRUE(std::isnan(got[k].s));
      else EXPECT_DOUBLE_EQ(got[k].s, c.want[k].s) << k;
      // Equality cannot tell -0.0 from 0.0, so the sign bit is checked separately.
      EXPECT_FALSE(std::signbit(got[k].xi));
    }
  }
  // A negative zero is placed as +0, so s never shows as -0.
  const auto z = resolved(SectionAbscissa::rel({-0.0}), 5.0);
  EXPECT_FALSE(std::signbit(z[0].s));
}

TEST(StudyAbscissa, NaNIsRejectedNotSorted) {
  // A NaN would break the ordering of the sort and scramble every row of the
  // request; it is refused with its position instead.
  auto r = SectionAbscissa::rel({0.2, kNaN, 0.1}).resolve(4.0);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "study abscissa at position 1 is NaN");
  // The NaN check has to come before the zero-length shortcut, which otherwise places absolute
  // values at xi = 0.
  auto a = SectionAbscissa::abs({kNaN}).resolve(0.0);
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error().message(), "study abscissa at position 0 is NaN");
  // 1.0 / inf is a valid 0, but inf / inf is NaN, so the second entry is the one reported.
  // Positions count from 0 in the caller's order.
  auto inf = SectionAbscissa::abs({1.0, INFINITY}).resolve(INFINITY);
  ASSERT_FALSE(inf.ok());
  EXPECT_EQ(inf.error().message(),
            "absolute study abscissa inf at position 1 has no relative position on a bar of length inf");
}

TEST(StudyAbscissa, DivisionCountIsCapped) {
  auto ok = SectionAbscissa::divisions(kMaxDivisions);
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok->kind_word(), std::string("divisions"));
  const auto pts = resolved(*ok, 1.0);
  // n divisions have n + 1 end points, both bar ends included.
  ASSERT_EQ(pts.size(), kMaxDivisions + 1);
  EXPECT_EQ(pts.back().xi, 1.0);
  // ASSERT stops at the first bad pair instead of printing up to a million failures. Strict
  // ordering also shows that neighbouring points stay distinct at the finest division.
  for (size_t k = 1; k < pts.size(); ++k) ASSERT_LT(pts[k - 1].xi, pts[k].xi);

  // The largest 64-bit count matters because n + 1 would wrap to 0 there, so the limit must be
  // tested on n itself before any point count is formed.
  for (uint64_t n : {kMaxDivisions + 1, std::numeric_limits<uint64_t>::max()}) {
    auto bad = SectionAbscissa::divisions(n);
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().message(),
              "divisions " + std::to_string(n) + " exceeds the limit of 1000000 segments per study request");
    // A record built directly is refused at resolution too.
    auto r = SectionAbscissa{AbscissaDivisions{n}}.resolve(1.0);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), bad.error().message());
  }
}

TEST(StudyAbscissa, KindWordsAndStoredValues) {
  // Construction keeps the values as given, unsorted and unclamped; sorting and clamping belong to
  // resolve.
  const auto r = SectionAbscissa::rel({0.9, -1.0});
  EXPECT_EQ(r.kind_word(), std::string("rel"));
  EXPECT_EQ(std::get<AbscissaRel>(r.value).values, (std::vector<double>{0.9, -1.0}));
  EXPECT_EQ(SectionAbscissa::abs({}).kind_word(), std::string("abs"));
}

TEST(ContrgVariationAt, StationsAndClamping) {
  ContrgStation o{}, m{}, e{};
  for (int k = 0; k < 7; ++k) {
    o[k] = 1.0 + k;
    m[k] = -2.0 * k;
    e[k] = 0.5 * k - 3.0;
  }
  const ContrgVariation cte{ContrgCte{o}};
  const ContrgVariation lin{ContrgLin{o, e}};
  const ContrgVariation para{ContrgPara{o, m, e}};
  EXPECT_EQ(cte.at(7.0), o);
  // The constant kind never looks at the position, so NaN still yields the station. The linear
  // kind does use it, and its clamp must let NaN through to the result, as the loop below checks.
  EXPECT_EQ(cte.at(kNaN), o);
  EXPECT_EQ(lin.at(2.0), e);
  EXPECT_EQ(lin.at(-1.0), o);
  EXPECT_EQ(para.at(0.5), m);
  EXPECT_EQ(para.at(0.0), o);
  EXPECT_EQ(para.at(1.0), e);
  EXPECT_EQ(para.at(5.0), e);
  for (int k = 0; k < 7; ++k) {
    EXPECT_DOUBLE_EQ(lin.at(0.25)[k], 0.75 * o[k] + 0.25 * e[k]);
    // Lagrange quadratic through (0, o), (0.5, m), (1, e) at 0.3.
    const double x = 0.3;
    // Here the values themselves are interpolated, not their reciprocals, so zero and negative
    // weights are allowed. For k = 0 the stations are 1, 0 and -3, giving 0.28 + 0 + 0.36 = 0.64
    // at x = 0.3.
    const double want = o[k] * (x - 0.5) * (x - 1) / 0.5 + m[k] * x * (x - 1) / -0.25 + e[k] * x * (x - 0.5) / 0.5;
    EXPECT_NEAR(para.at(x)[k], want, 1e-14);
    EXPECT_TRUE(std::isnan(lin.at(kNaN)[k]));
  }
  EXPECT_EQ(cte.kind_word(), std::string("cte"));
  EXPECT_EQ(lin.kind_word(), std::string("lin"));
  EXPECT_EQ(para.kind_word(), std::string("para"));
}
