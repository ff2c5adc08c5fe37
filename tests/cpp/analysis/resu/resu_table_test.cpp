// RESU / LISTER tables: golden renderings byte for byte, row order, end
// selection, failure texts and the number text of table cells.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "analysis/fmt_f64.hpp"
#include "analysis/resu/resu_extract.hpp"

namespace vlx_analysis::resu {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Nodes inserted as 10, 2, 7 (positions 0, 1, 2); bars 5 and 3 in that
// order; case 1 repeats case 0.
statics::StaticResults sample() {
  // The map gives each node id its position, and a node's six values start at six times that
  // position. Node 7 at position 2 therefore reads entries 12 to 17. Ids are out of order on
  // purpose, so that row sorting shows in the tables.
  statics::StaticResults r;
  r.node_index = {{10, 0}, {2, 1}, {7, 2}};
  statics::CaseResult c;
  c.case_id = 1;
  // The values stress the number text: signed zero, magnitudes below the sixth decimal, 1e13 that
  // overfills a 16-character column, and NaN.
  c.u_full = {1.5, -0.0, 1e-7, -1e-7, 0.25, -2.25e-3,    //
              0.0, 1e13, 1e12, -123456.789, kNaN, 2.0,    //
              3.0, -4.0, 5.5e-6, 4.4e-7, -7.0, 1.0 / 3.0};
  c.reactions = {0.0, 0.0, 100.0, 0.0, 0.0, 0.0,  //
                 -50.5, 0.0, 0.0, 0.0, 1e-9, 0.0,  //
                 0.0, 0.0, 0.0, 0.0, 0.0, kInf};
  statics::BarForces b5;
  b5.bar = 5;
  // The first six entries are the origin end, the last six the extremity. Only the last entry
  // breaks the mirror symmetry (5.0 against -5.5), which lets a test tell which end was read.
  b5.f_local = {-10.0, 1.0, 2.0, 3.0, 4.0, 5.0, 10.0, -1.0, -2.0, -3.0, -4.0, -5.5};
  statics::BarForces b3;
  b3.bar = 3;
  b3.f_local = {20.0, -0.5, 0.0, 0.125, -1e-7, 99.9999999, -20.0, 0.5, 0.0, -0.125, 1e-7, -99.9999999};
  c.bar_forces = {b5, b3};
  // Both cases carry case_id 1, yet the tables print case 0 or case 1: the number in a title is
  // the position in this list, not the id.
  r.cases = {c, c};
  return r;
}

// The golden texts below were produced by an independent Python renderer
// (str.rjust and f"{x:.6f}" with the trailing-zero rule) over the same values.
const char* kDepla =
    "# RESU DEPLA (case 0)\n"
    "      entity              dx              dy              dz              rx              ry              rz\n"
    "      node 2             0.0 10000000000000.0 1000000000000.0     -123456.789             NaN             2.0\n"
    "      node 7             3.0            -4.0        0.000005             0.0            -7.0        0.333333\n"
    "     node 10             1.5             0.0             0.0            -0.0            0.25        -0.00225\n";
// Node 2 comes first although it was inserted second, since rows follow ascending node id. Its
// 1e-9 component disappears at six decimals, and an infinite value is printed with its sign.
const char* kPress =
    "# RESU PRESS (case 0)\n"
    "      entity              dx              dy              dz              rx              ry              rz\n"
    "      node 2           -50.5             0.0             0.0             0.0             0.0             0.0\n"
    "      node 7             0.0             0.0             0.0             0.0             0.0            +inf\n"
    "     node 10             0.0             0.0           100.0             0.0             0.0             0.0\n";
// Origin values are the stored end forces with their signs turned: bar 5 holds -10 and 1, and
// shows 10 and -1. The -0.0 this makes of a zero force still prints as 0.0.
const char* kContrOrigin =
    "# RESU CONTR (case 0)\n"
    "      entity               N              Ty              Tz              Mx              My              Mz\n"
    "       bar 3           -20.0             0.5             0.0          -0.125             0.0          -100.0\n"
    "       bar 5            10.0            -1.0            -2.0            -3.0            -4.0            -5.0\n";
const char* kContrExtremity =
    "# RESU CONTR (case 0)\n"
    "      entity               N              Ty              Tz              Mx              My              Mz\n"
    "       bar 3           -20.0             0.5             0.0          -0.125             0.0          -100.0\n"
    "       bar 5            10.0            -1.0            -2.0            -3.0            -4.0            -5.5\n";
// The request is 10, 7, 10: the repeat gives no second row, and the rows are sorted by id instead
// of following the request.
const char* kListerDepla =
    "# RESU DEPLA (case 0)\n"
    "      entity              dx              dy              dz              rx              ry              rz\n"
    "      node 7             3.0            -4.0        0.000005             0.0            -7.0        0.333333\n"
    "     node 10             1.5             0.0             0.0            -0.0            0.25        -0.00225\n";
// Each stress is N/A + My*z/Iy - Mz*y/Iz. Bar 3 at its extremity has N = -20 and Mz close to -100,
// so top is -20/0.5 + 100*0.1/0.2 = 10 and bot is -40 - 100 = -140. Bar 5 has zero inertias, which
// drops its bending terms and leaves 10/0.25 = 40 at both fibres.
const char* kContrg =
    "# RESU CONTRG (case 1)\n"
    "      entity             top             bot\n"
    "       bar 3            10.0          -140.0\n"
    "       bar 5            40.0            40.0\n";

TEST(ResuTable, GoldenRenderings) {
  statics::StaticResults r = sample();
  EXPECT_EQ(resu_depla(r, 0)->render(), kDepla);
  EXPECT_EQ(resu_press(r, 0)->render(), kPress);
  EXPECT_EQ(resu_contr(r, 0, BarEnd::Origin)->render(), kContrOrigin);
  EXPECT_EQ(resu_contr(r, 0, BarEnd::Extremity)->render(), kContrExtremity);
  EXPECT_EQ(lister_nodes(r, 0, ResuKeyword::Depla, {10, 7, 10})->render(), kListerDepla);
  std::vector<FibrePoint> fibres = {{"top", 0.1, 0.5}, {"bot", -0.2, -0.5}};
  // Properties are looked up by bar id. The entry for bar 99, which the case does not hold, is
  // ignored and adds no row.
  std::map<int64_t, StressProps> props = {{3, {0.5, 0.1, 0.2}}, {5, {0.25, 0.0, 0.0}}, {99, {1.0, 1.0, 1.0}}};
  auto g = resu_contrg(r.cases, 1, fibres, props, BarEnd::Extremity);
  ASSERT_TRUE(g.ok());
  EXPECT_EQ(g->render(), kContrg);
  // Stress bits as computed in Python with the same order of operations.
  EXPECT_EQ(g->rows[0].values[0], 0x1.400000f197878p+3);
  EXPECT_EQ(g->rows[0].values[1], -0x1.1800000d6bf95p+7);
  // Rendering is a pure function of the record.
  EXPECT_EQ(resu_depla(r, 0)->render(), resu_depla(r, 0)->render());
}

TEST(ResuTable, RecordContents) {
  statics::StaticResults r = sample();
  auto t = resu_contr(r, 1, BarEnd::Origin);
  ASSERT_TRUE(t.ok());
  EXPECT_EQ(t->keyword, ResuKeyword::Contr);
  EXPECT_EQ(t->case_index, 1u);
  EXPECT_EQ(t->columns, (std::vector<std::string>{"N", "Ty", "Tz", "Mx", "My", "Mz"}));
  ASSERT_EQ(t->rows.size(), 2u);
  EXPECT_EQ(t->rows[0].entity, "bar 3");
  // Bar 5 is pulled (origin end force -10 along x): N = +10 at both ends.
  EXPECT_EQ(t->rows[1].values[0], 10.0);
  // The origin value is -(-10) and the extremity value is +10 as stored. Without the sign turn at
  // the origin the two ends would disagree on tension.
  EXPECT_EQ(resu_contr(r, 1, BarEnd::Extremity)->rows[1].values[0], 10.0);
  auto p = resu_press(r, 0);
  EXPECT_EQ(p->rows.size(), 3u);  // every node, supported or not
  EXPECT_EQ(keyword_word(p->keyword), "PRESS");
}

TEST(ResuTable, ListerBars) {
  statics::StaticResults r = sample();
  auto t = lister_bars(r, 0, ResuKeyword::Contr, BarEnd::Origin, {5, 3, 5});
  ASSERT_TRUE(t.ok());
  ASSERT_EQ(t->rows.size(), 2u);
  EXPECT_EQ(t->rows[0].entity, "bar 3");
  EXPECT_EQ(t->rows[1].entity, "bar 5");
  // Selecting no bars is a valid request: it gives a table with its title and column line but no
  // rows, not a failure.
  auto empty = lister_bars(r, 0, ResuKeyword::Contr, BarEnd::Origin, {});
  EXPECT_EQ(empty->render(),
            "# RESU CONTR (case 0)\n"
            "      entity               N              Ty              Tz              Mx              My              Mz\n");
}

TEST(ResuTable, MissingComponentsReadZero) {
  statics::StaticResults r = sample();
  // Eight values cover node 10 (entries 0 to 5) and the first two components of node 2 (entries 6
  // and 7). The other four of node 2 must read as zero, in the full table and in the node
  // selection alike, instead of going past the end.
  r.cases[0].u_full.resize(8);  // node 2 holds only dx, dy
  auto t = resu_depla(r, 0);
  EXPECT_EQ(t->rows[0].values, (std::vector<double>{0.0, 1e13, 0.0, 0.0, 0.0, 0.0}));
  auto l = lister_nodes(r, 0, ResuKeyword::Depla, {2});
  EXPECT_EQ(l->rows[0].values, (std::vector<double>{0.0, 1e13, 0.0, 0.0, 0.0, 0.0}));
}

TEST(ResuTable, Failures) {
  statics::StaticResults r = sample();
  // The results are computed while the table is built, so one loop can check calls with quite
  // different signatures.
  struct Case {
    TableResult result;
    const char* message;
  };
  // Several rows carry two mistakes to fix the order of checks. The load case is tested before the
  // keyword family and before the ids, so a wrong case wins over node 99. Among unknown ids the
  // first in request order is named: {5, 99, 98} reports 99, not 98. For missing stress properties
  // the bars are visited in id order, so bar 3 is named although bar 5 is stored first.
  const std::vector<Case> cases = {
      {resu_depla(r, 2), "RESU: load case 2 out of range (have 2 case(s))"},
      {resu_press(r, 5), "RESU: load case 5 out of range (have 2 case(s))"},
      {resu_contr(r, 2, BarEnd::Origin), "RESU: load case 2 out of range (have 2 case(s))"},
      {lister_nodes(r, 2, ResuKeyword::Contr, {99}), "RESU: load case 2 out of range (have 2 case(s))"},
      {lister_bars(r, 9, ResuKeyword::Depla, BarEnd::Origin, {99}), "RESU: load case 9 out of range (have 2 case(s))"},
      {lister_nodes(r, 0, ResuKeyword::Depla, {7, 4, 11}), "RESU: unknown node 4"},
      {lister_nodes(r, 0, ResuKeyword::Press, {-1}), "RESU: unknown node -1"},
      {lister_bars(r, 0, ResuKeyword::Contr, BarEnd::Origin, {5, 99, 98}), "RESU: unknown bar 99"},
      {lister_nodes(r, 0, ResuKeyword::Contr, {2}),
       "RESU: unknown component/DOF selector 'CONTR is a bar family \xe2\x80\x94 use lister_bars'"},
      {lister_nodes(r, 0, ResuKeyword::Contrg, {2}),
       "RESU: unknown component/DOF selector 'CONTRG is a bar family \xe2\x80\x94 use lister_bars'"},
      {lister_bars(r, 0, ResuKeyword::Press, BarEnd::Origin, {3}),
       "RESU: unknown component/DOF selector 'PRESS is not a per-bar end-force family \xe2\x80\x94 use lister_nodes / "
       "resu_contrg'"},
      {resu_contrg(r.cases, 0, {}, {{5, {1.0, 1.0, 1.0}}}, BarEnd::Origin), "RESU: unknown bar 3"},
      {resu_contrg(r.cases, 0, {}, {}, BarEnd::Origin), "RESU: unknown bar 3"},
      {resu_contrg(r.cases, 3, {}, {}, BarEnd::Origin), "RESU: load case 3 out of range (have 2 case(s))"},
  };
  for (const auto& c : cases) {
    // The check must end the test on an unexpected success, because the next line reads an error
    // that would not exist.
    ASSERT_FALSE(c.result.ok()) << c.message;
    EXPECT_EQ(c.result.error().message(), c.message);
  }
}

TEST(ResuTable, ContrgEdgeCases) {
  statics::StaticResults r = sample();
  // Zero area and zero inertias must not lead to a division. Bar 3 has N = -20 but no usable
  // property, so its stress is a plain zero.
  std::map<int64_t, StressProps> zero = {{3, {0.0, 0.0, 0.0}}, {5, {2.0, 0.0, 0.0}}};
  auto t = resu_contrg(r.cases, 0, {{"a", 1.0, 1.0}}, zero, BarEnd::Origin);
  ASSERT_TRUE(t.ok());
  EXPECT_EQ(t->rows[0].values[0], 0.0);
  // Comparing with 0.0 also accepts -0.0, so the sign bit is tested separately.
  EXPECT_FALSE(std::signbit(t->rows[0].values[0]));
  EXPECT_EQ(t->rows[1].values[0], 5.0);  // axial term alone: 10 / 2
  // Without fibres the table has no value columns, but each bar still gets its row with the name
  // alone.
  auto no_fibres = resu_contrg(r.cases, 0, {}, zero, BarEnd::Origin);
  EXPECT_EQ(no_fibres->render(), "# RESU CONTRG (case 0)\n      entity\n       bar 3\n       bar 5\n");
  statics::StaticResults bare = sample();
  bare.cases[0].bar_forces.clear();
  // Properties are needed only for bars that are present, so an empty map is no error once the
  // case has no bar forces. The fibre column still appears in the header.
  auto none = resu_contrg(bare.cases, 0, {{"a", 0.0, 0.0}}, {}, BarEnd::Origin);
  EXPECT_EQ(none->render(), "# RESU CONTRG (case 0)\n      entity               a\n");
}

TEST(FmtF64, FixedTextAndPadding) {
  // Text is rounded to six decimals and trailing zeros are cut down to one. Exact negative zero
  // loses its sign, while a tiny negative value keeps it and gives -0.0. The pairs around a half
  // step show the rounding: 5e-7 falls to 0.0 but 5.000001e-7 rises to 0.000001, and 0.9999995
  // carries over to 1.0.
  const std::vector<std::pair<double, const char*>> cases = {
      {0.0, "0.0"}, {-0.0, "0.0"}, {1.0, "1.0"}, {2.5, "2.5"}, {-1.25, "-1.25"}, {0.1234567, "0.123457"},
      {1e-7, "0.0"}, {-1e-7, "-0.0"}, {5e-7, "0.0"}, {5.000001e-7, "0.000001"}, {1e20, "100000000000000000000.0"},
      {kNaN, "NaN"}, {kInf, "+inf"}, {-kInf, "-inf"}, {-5e-324, "-0.0"}, {0.9999995, "1.0"}, {0.99999949, "0.999999"},
  };
  for (const auto& [x, text] : cases) EXPECT_EQ(fmt_f64(x), text) << x;
  // Even the largest double is written out in full without an exponent, so a buffer sized for
  // ordinary values would be too short.
  EXPECT_EQ(fmt_f64(1.7976931348623157e308).size(), 311u);  // 309 digits, ".0"
  EXPECT_EQ(pad_left("abc", 6), "   abc");
  // Padding puts at least one blank in front, even when the text already fills the width.
  // Neighbouring cells therefore cannot run together; an overlong cell shifts the rest of its row
  // instead.
  EXPECT_EQ(pad_left("abcdef", 6), " abcdef");
  EXPECT_EQ(pad_left("abcdefg", 6), " abcdefg");
  // The text of 1e13 is 16 characters long and grows to 17 with its blank, while 1e12 has 15 and
  // fits exactly. This is the one-character shift seen in the DEPLA row of node 2.
  EXPECT_EQ(pad_left(fmt_f64(1e13), 16), " 10000000000000.0");
  EXPECT_EQ(pad_left(fmt_f64(1e12), 16), " 1000000000000.0");
}

}  // namespace
}  // namespace vlx_analysis::resu
