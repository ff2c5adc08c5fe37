// Printed forms of model records: golden texts byte for byte (fingerprints
// hash them), the float rule, and the escapes of odd characters in names.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "model/printed.hpp"
#include "text/unicode_tables.hpp"

using namespace vlx_model;

namespace {
// A NaN compares unequal to itself, so the tests below check its printed text and not its value.
// Negating it gives the second NaN row of the float test, where the sign must not show.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Sets the four plain numbers and leaves the other members as a new Props has them. The golden
// texts rely on those being empty optionals, which print as None.
Props props(double sx, double ix, double iy, double iz) {
  Props p;
  p.sx = sx;
  p.ix = ix;
  p.iy = iy;
  p.iz = iz;
  return p;
}

// Tail of a printed Props whose ix, iy and iz are 1.0 and whose optionals are empty. It starts
// after sx, so a user puts "Props { sx: 1.0, " before it and " }" after it. It matches props(1, 1,
// 1, 1) and no other values of ix, iy or iz.
const char* kBareProps = "sy: None, sz: None, ix: 1.0, iy: 1.0, iz: 1.0, ipol: None, vy: None, wy: None, vz: None, "
                         "wz: None, exty: None, extz: None";
}  // namespace

TEST(PrintedFloat, ShortestDigitsPositionalOrScientific) {
  // The rows pin both switches of notation. 0.0001 stays positional while 0.00009 becomes 9e-5;
  // 9999999999999998.0 stays positional while 1e16 turns scientific. Positional whole numbers keep
  // a ".0" so they still read as floats, but a scientific form such as 1e16 gets none. 0.1 + 0.2
  // needs 17 digits to be told from its neighbours, whereas 0.1 needs one.
  const std::pair<double, const char*> cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.0, "1.0"},
      {-12.0, "-12.0"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {123.456, "123.456"},
      {9.81, "9.81"},
      {0.0001, "0.0001"},
      {0.00009, "9e-5"},
      {1e-5, "1e-5"},
      {1.5e-5, "1.5e-5"},
      {-1.5e-7, "-1.5e-7"},
      {1e15, "1000000000000000.0"},
      {9999999999999998.0, "9999999999999998.0"},
      {1e16, "1e16"},
      {2.5e16, "2.5e16"},
      {1.2345e20, "1.2345e20"},
      {1.0e300, "1e300"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
      {35000000000.0, "35000000000.0"},
      {kNaN, "NaN"},
      {-kNaN, "NaN"},
      {kInf, "inf"},
      {-kInf, "-inf"},
  };
  // Comparing texts tells -0.0 from 0.0, which a comparison of doubles would call equal. The
  // streamed text names the row that failed.
  for (const auto& [v, text] : cases) EXPECT_EQ(printed_f64(v), text) << text;
}

TEST(PrintedText, EscapesOfOddCharacters) {
  // The row with a NUL passes its length of 5, because building a string from the bare literal
  // would stop at the NUL and lose the x. In the ill-formed rows, e2 82 is the valid start of a
  // cut-off sequence and yields one U+FFFD, while ed a0 80 yields three, since a0 may not follow
  // ed and each byte then stands alone.
  const std::pair<std::string, std::string> cases[] = {
      {"deck", "\"deck\""},
      {"", "\"\""},
      {"a\"b\nc", "\"a\\\"b\\nc\""},
      {"it's", "\"it's\""},
      {"tab\there\r", "\"tab\\there\\r\""},
      {"back\\slash", "\"back\\\\slash\""},
      {std::string("nul\0x", 5), "\"nul\\0x\""},
      {"a b", "\"a b\""},                            // ASCII space is printable
      {"\x1b[0m\x7f", "\"\\u{1b}[0m\\u{7f}\""},      // Cc
      {"caf\u00e9 \u00c5", "\"caf\u00e9 \u00c5\""},  // letters as themselves
      {"e\u0301", "\"e\\u{301}\""},                  // combining mark: Grapheme_Extend
      {"\u0903", "\"\u0903\""},                      // spacing mark, not Grapheme_Extend
      {"\u09be", "\"\\u{9be}\""},                    // spacing mark with Other_Grapheme_Extend
      {"x\u00a0y\u3000", "\"x\\u{a0}y\\u{3000}\""},  // Zs other than U+0020
      {"\u00ad\u200b\u200d\ufeff", "\"\\u{ad}\\u{200b}\\u{200d}\\u{feff}\""},  // Cf
      {"\u2028\u2029", "\"\\u{2028}\\u{2029}\""},                                // Zl, Zp
      {"\ue000", "\"\\u{e000}\""},                                               // Co
      {"\u0378", "\"\\u{378}\""},                                                // unassigned
      {"\U0001F600 \u6865", "\"\U0001F600 \u6865\""},                            // emoji, CJK
      {"\U00020000", "\"\U00020000\""},
      {"\U0002A6E0", "\"\\u{2a6e0}\""},
      {"\U000E0100", "\"\\u{e0100}\""},
      {"\U0010FFFF", "\"\\u{10ffff}\""},
      // Ill-formed UTF-8 reads as U+FFFD per maximal ill-formed subsequence.
      {"a\xff", "\"a\ufffd\""},
      {"a\xe2\x82", "\"a\ufffd\""},
      {"\xed\xa0\x80", "\"\ufffd\ufffd\ufffd\""},
      {"\xc0\xaf", "\"\ufffd\ufffd\""},
      {"\xf4\x90\x80\x80", "\"\ufffd\ufffd\ufffd\ufffd\""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(printed_text(in), out) << out;
}

// The quote rule is the mirror of the one for text: the delimiter in use is escaped and the other
// quote is left as it is. Input is a code point, not UTF-8, so 0xe9 goes in as one number and
// comes out as the two bytes of its UTF-8 form.
TEST(PrintedChar, SingleQuoteEscapedDoubleQuoteNot) {
  const std::pair<char32_t, const char*> cases[] = {
      {U'y', "'y'"},     {U'z', "'z'"},          {U'\'', "'\\''"},    {U'"', "'\"'"},
      {U'\n', "'\\n'"},  {U'\\', "'\\\\'"},      {U'\0', "'\\0'"},    {U' ', "' '"},
      {0x301, "'\\u{301}'"}, {0xa0, "'\\u{a0}'"}, {0xe9, "'\u00e9'"},
  };
  for (const auto& [c, text] : cases) EXPECT_EQ(printed_char(c), text) << text;
}

// Most checks come in pairs on the two sides of a range edge, such as 0x377 and 0x378, so a table
// entry that is off by one fails here even if the text test does not use that character.
TEST(UnicodeTables, RangeBoundaries) {
  using vlx_text::is_grapheme_extend;
  using vlx_text::is_printable;
  EXPECT_FALSE(is_printable(0x1f));
  EXPECT_TRUE(is_printable(0x20));
  EXPECT_TRUE(is_printable(0x7e));
  EXPECT_FALSE(is_printable(0x7f));
  EXPECT_FALSE(is_printable(0xa0));
  EXPECT_TRUE(is_printable(0xa1));
  EXPECT_TRUE(is_printable(0x377));
  EXPECT_FALSE(is_printable(0x378));
  // Surrogates are not characters, and 0x110000 below is one past the last code point; the lookup
  // has to answer false for such values too.
  EXPECT_FALSE(is_printable(0xd800));
  EXPECT_TRUE(is_printable(0x2a6df));
  EXPECT_FALSE(is_printable(0x110000));
  EXPECT_TRUE(is_printable(0x1e4d0));  // Nag Mundari, assigned in Unicode 15.0
  EXPECT_FALSE(is_grapheme_extend(0x2ff));
  EXPECT_TRUE(is_grapheme_extend(0x300));
  EXPECT_TRUE(is_grapheme_extend(0x36f));
  EXPECT_FALSE(is_grapheme_extend(0x370));
  EXPECT_TRUE(is_grapheme_extend(0x200c));
  // U+200D is not in this table, yet the text test expects it escaped. That escape therefore rests
  // on its being unprintable, so the two tables have to be kept in step with the printer.
  EXPECT_FALSE(is_grapheme_extend(0x200d));
  EXPECT_TRUE(is_grapheme_extend(0xe01ef));
  EXPECT_FALSE(is_grapheme_extend(0xe01f0));
}

TEST(PrintedRecords, GoldenForms) {
  EXPECT_EQ(printed(AnalysisOption::Plane), "Plane");
  EXPECT_EQ(printed(AnalysisOption::Grill), "Grill");
  EXPECT_EQ(printed(AnalysisOption::Spatiale), "Spatiale");

  EXPECT_EQ(printed(Node{1, {0.0, 0.0, 12.5}}), "Node { id: 1, pos: Vec3 { x: 0.0, y: 0.0, z: 12.5 } }");
  // The float rule holds inside nested records as well: the sign of zero survives and both
  // scientific forms appear.
  EXPECT_EQ(printed(Node{-9, {-0.0, 1e-5, 2.5e16}}), "Node { id: -9, pos: Vec3 { x: -0.0, y: 1e-5, z: 2.5e16 } }");

  // Only some fields are set, so the golden text also pins defaults: beta prints 0.0 and the
  // untouched releases print false.
  Bar bar;
  bar.id = 1;
  bar.n1 = 1;
  bar.n2 = 2;
  bar.section = 1;
  bar.material = 1;
  bar.releases.rz_or = true;
  bar.ecc_ex = Vec3{0.0, 0.0, -0.25};
  // A zone prints as a bare pair in parentheses, without its type name, unlike the SoilProps
  // inside it.
  bar.soil_zones = {SoilZone{SoilProps{0.0, 0.0, 50000000.0, 0.0}, 4.0}};
  EXPECT_EQ(printed(bar),
            "Bar { id: 1, n1: 1, n2: 2, section: 1, material: 1, beta: 0.0, releases: EndReleases { ry_or: false, "
            "rz_or: true, ry_ex: false, rz_ex: false }, ecc_or: None, ecc_ex: Some(Vec3 { x: 0.0, y: 0.0, z: -0.25 "
            "}), soil: None, soil_zones: [(SoilProps { kfx: 0.0, kfy: 0.0, kfz: 50000000.0, kmx: 0.0 }, 4.0)] }");
  // The same bar is changed, not rebuilt, so each optional is now seen in its other state: ecc_or
  // and soil go from None to Some, ecc_ex from Some to None. The zone added earlier stays first,
  // and the list must keep that order.
  bar.releases = EndReleases{true, false, true, true};
  bar.beta = 1.5707963267948966;
  bar.ecc_or = Vec3{0.1, 0.0, 0.0};
  bar.ecc_ex.reset();
  bar.soil = SoilProps{1.0, 2.0, 3.0, 4.0};
  bar.soil_zones.push_back(SoilZone{SoilProps{}, 8.5});
  EXPECT_EQ(printed(bar),
            "Bar { id: 1, n1: 1, n2: 2, section: 1, material: 1, beta: 1.5707963267948966, releases: EndReleases { "
            "ry_or: true, rz_or: false, ry_ex: true, rz_ex: true }, ecc_or: Some(Vec3 { x: 0.1, y: 0.0, z: 0.0 }), "
            "ecc_ex: None, soil: Some(SoilProps { kfx: 1.0, kfy: 2.0, kfz: 3.0, kmx: 4.0 }), soil_zones: "
            "[(SoilProps { kfx: 0.0, kfy: 0.0, kfz: 50000000.0, kmx: 0.0 }, 4.0), (SoilProps { kfx: 0.0, kfy: 0.0, "
            "kfz: 0.0, kmx: 0.0 }, 8.5)] }");

  // The kind prints as its variant name wrapped around the record, Constant(Props { ... }), with
  // the optional name quoted inside Some.
  EXPECT_EQ(printed(Section{3, std::string("deck"), SectionConstant{props(0.5, 0.01, 0.02, 0.3)}}),
            "Section { id: 3, name: Some(\"deck\"), kind: Constant(Props { sx: 0.5, sy: None, sz: None, ix: 0.01, "
            "iy: 0.02, iz: 0.3, ipol: None, vy: None, wy: None, vz: None, wz: None, exty: None, extz: None }) }");

  // nu and g_dyn are never assigned here, so 0.2 and 9.81 in the text come from the defaults of
  // Material. Changing a default changes this golden text.
  Material mat;
  mat.id = 1;
  mat.e = 35000000000.0;
  mat.rho = 2500.0;
  mat.alpha_temp = 1e-5;
  EXPECT_EQ(printed(mat),
            "Material { id: 1, name: None, e: 35000000000.0, nu: 0.2, rho: Some(2500.0), g_dyn: 9.81, alpha_temp: "
            "Some(1e-5) }");
  // Names go through the same escapes as plain text, so the inner quotes come out with a
  // backslash.
  mat.name = "S355 \"steel\"";
  mat.rho.reset();
  mat.alpha_temp.reset();
  EXPECT_EQ(printed(mat),
            "Material { id: 1, name: Some(\"S355 \\\"steel\\\"\"), e: 35000000000.0, nu: 0.2, rho: None, g_dyn: "
            "9.81, alpha_temp: None }");

  // A kind that carries no data prints as its bare name, without parentheses.
  Support rigid{1, {true, true, true, false, false, false}, SupportRigid{}, std::nullopt};
  EXPECT_EQ(printed(rigid),
            "Support { node: 1, blocked: [true, true, true, false, false, false], kind: Rigid, rot_alpha: None }");
  SupportUnilateral uni;
  // Slot 2 is the third of six; the unset slots still print as None, so position in the list tells
  // which one is set.
  uni.sign[2] = 1.0;
  Support up{4, {false, false, true, false, false, false}, uni, std::nullopt};
  EXPECT_EQ(printed(up),
            "Support { node: 4, blocked: [false, false, true, false, false, false], kind: Unilateral([None, None, "
            "Some(1.0), None, None, None]), rot_alpha: None }");

  EXPECT_EQ(printed(CableElement{1, 5, 9, 100.0, 2000000000.0, 150.0}),
            "CableElement { id: 1, n1: 5, n2: 9, l0: 100.0, ea: 2000000000.0, w: 150.0 }");
  // The element type must be spelled out, as an empty list gives the printer nothing else to
  // choose by.
  EXPECT_EQ(printed(std::vector<CableElement>{}), "[]");
}

TEST(PrintedRecords, SectionKinds) {
  SectionVarLin vl{props(1, 1, 1, 1), props(1, 1, 1, 1), 'z'};
  // The member is or_ because "or" is an operator token in C++; the printed label drops the
  // underscore.
  vl.or_.sy = 0.25;
  vl.ex.extz = -0.125;
  EXPECT_EQ(printed(SectionKind{vl}),
            "VarLin { or: Props { sx: 1.0, sy: Some(0.25), sz: None, ix: 1.0, iy: 1.0, iz: 1.0, ipol: None, vy: "
            "None, wy: None, vz: None, wz: None, exty: None, extz: None }, ex: Props { sx: 1.0, sy: None, sz: None, "
            "ix: 1.0, iy: 1.0, iz: 1.0, ipol: None, vy: None, wy: None, vz: None, wz: None, exty: None, extz: "
            "Some(-0.125) }, axis: 'z' }");
  // Clearing both optionals makes the two ends equal to the bare form, so one string p can stand
  // for each.
  vl.or_.sy.reset();
  vl.ex.extz.reset();
  // The axis follows the rule for single characters, so a quote prints as '\\''.
  vl.axis = '\'';
  const std::string p = std::string("Props { sx: 1.0, ") + kBareProps + " }";
  EXPECT_EQ(printed(SectionKind{vl}), "VarLin { or: " + p + ", ex: " + p + ", axis: '\\'' }");

  // The middle record has sx 2 where the ends have 1, so a mix-up of the three would show in the
  // text.
  SectionVarPara vp{props(1, 1, 1, 1), props(2, 1, 1, 1), props(1, 1, 1, 1)};
  vp.mi.ipol = 3.0;
  vp.mi.vy = 0.5;
  vp.mi.wy = -0.5;
  vp.mi.vz = 0.75;
  vp.mi.wz = -0.25;
  // Zero is a value, not an absence: this prints Some(0.0), while extz, left unset, prints None.
  vp.mi.exty = 0.0;
  vp.mi.sz = 1e-4;
  EXPECT_EQ(printed(Section{-2, std::nullopt, vp}),
            "Section { id: -2, name: None, kind: VarPara { or: " + p +
                ", mi: Props { sx: 2.0, sy: None, sz: Some(0.0001), ix: 1.0, iy: 1.0, iz: 1.0, ipol: Some(3.0), vy: "
                "Some(0.5), wy: Some(-0.5), vz: Some(0.75), wz: Some(-0.25), exty: Some(0.0), extz: None }, ex: " +
                p + " } }");
}

TEST(PrintedRecords, SupportKinds) {
  SupportElasticDiag diag;
  diag.k[0] = 1e3;
  // Presence decides here too: a stored NaN prints as Some(NaN), not None.
  diag.k[5] = kNaN;
  Support s{7, {}, diag, -0.5};
  EXPECT_EQ(printed(s),
            "Support { node: 7, blocked: [false, false, false, false, false, false], kind: ElasticDiag([Some(1000.0), "
            "None, None, None, None, Some(NaN)]), rot_alpha: Some(-0.5) }");

  SupportElasticFull full;
  // Each slot gets its own index as its value, so a term printed out of order is visible at once.
  for (size_t t = 0; t < 21; ++t) full.k[t] = static_cast<double>(t);
  full.k[packed_index(1, 0)] = -2.5;  // term 1
  full.k[20] = 1e20;
  EXPECT_EQ(printed(SupportKind{full}),
            "ElasticFull([0.0, -2.5, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0, 11.0, 12.0, 13.0, 14.0, 15.0, "
            "16.0, 17.0, 18.0, 19.0, 1e20])");
}

TEST(PrintedRecords, ListsAndNames) {
  std::vector<Node> nodes{Node{1, {0, 0, 0}}, Node{2, {10, 0, 0}}};
  EXPECT_EQ(printed(nodes),
            "[Node { id: 1, pos: Vec3 { x: 0.0, y: 0.0, z: 0.0 } }, Node { id: 2, pos: Vec3 { x: 10.0, y: 0.0, z: "
            "0.0 } }]");

  // The name belongs to the form: two sections that differ only by it print differently.
  Section a{1, std::string("a\"b\nc"), SectionConstant{props(1, 1, 1, 1)}};
  // Copied before the name changes, so the two sections differ in that one field: a newline in a,
  // a space in b.
  Section b = a;
  b.name = "a\"b c";
  EXPECT_EQ(printed(a), std::string("Section { id: 1, name: Some(\"a\\\"b\\nc\"), kind: Constant(Props { sx: 1.0, ") +
                            kBareProps + " }) }");
  EXPECT_NE(printed(std::vector<Section>{a}), printed(std::vector<Section>{b}));

  // Writing appends to the sink.
  std::string sink = "head|";
  // Two writes in a row show that earlier content is kept and that no separator is added: "head|",
  // then "Grill", then "[]".
  write_printed(sink, AnalysisOption::Grill);
  write_printed(sink, std::vector<Material>{});
  EXPECT_EQ(sink, "head|Grill[]");
}
