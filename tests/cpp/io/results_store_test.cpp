// The results store: its text to the byte, the reader's refusals with their
// places, and write-read-write identity.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

#include "io/results_sampling.hpp"
#include "io/results_store.hpp"

namespace {

using vlx_io::StoredResults;

// The store behind the worked example, with numbers picked for their text forms: negatives, whole
// values, a small value written out (0.000025) and others written with an exponent (1.5e-7,
// 3e-12). The default Provenance supplies the generator name and the empty note seen in the
// expected text.
StoredResults one_case_store() {
  StoredResults s = StoredResults::make(vlx_io::Provenance{});
  vlx_io::CaseRecord& c = s.cases.emplace_back();
  c.case_id = 1;
  c.displacements.push_back({2, {0.0, -0.00123, 1.5e-7, 0.0, 0.000025, 0.0}});
  c.reactions.push_back({2, {0.0, 0.0, 12500.0, 0.0, -3.75, 0.0}});
  c.bar_forces.push_back({10, {-12500.0, 0.0, 250.5, 0.0, 0.0, -1875.25}, {-12500.0, 0.0, -250.5, 0.0, 0.0, 3e-12}});
  return s;
}

// Builds the rows of an expected array, one value to a row. The counter rises before it is
// compared, so for six values the first five get a comma and the last only a newline.
std::string six(const std::string& indent, std::initializer_list<const char*> v) {
  std::string out;
  size_t k = 0;
  for (const char* t : v) out += indent + t + (++k < v.size() ? ",\n" : "\n");
  return out;
}

// The expected text of one_case_store(), written out by hand. The refusal tests edit it and expect
// errors at fixed places, so a row added or removed here moves many of those places. There is no
// newline after the last brace.
const std::string kExample =
    "{\n"
    "  \"schema_version\": 1,\n"
    "  \"provenance\": {\n"
    "    \"generator\": \"vantelorix\",\n"
    "    \"note\": \"\"\n"
    "  },\n"
    "  \"sign_convention\": \"N tension-positive (internal FE); legacy RESU/LISTER output flips N to "
    "compression-positive\",\n"
    "  \"cases\": [\n"
    "    {\n"
    "      \"case_id\": 1,\n"
    "      \"displacements\": [\n"
    "        {\n"
    "          \"node\": 2,\n"
    "          \"values\": [\n" +
    six("            ", {"0.0", "-0.00123", "1.5e-7", "0.0", "0.000025", "0.0"}) +
    "          ]\n"
    "        }\n"
    "      ],\n"
    "      \"reactions\": [\n"
    "        {\n"
    "          \"node\": 2,\n"
    "          \"values\": [\n" +
    six("            ", {"0.0", "0.0", "12500.0", "0.0", "-3.75", "0.0"}) +
    "          ]\n"
    "        }\n"
    "      ],\n"
    "      \"bar_forces\": [\n"
    "        {\n"
    "          \"bar\": 10,\n"
    "          \"origin\": [\n" +
    six("            ", {"-12500.0", "0.0", "250.5", "0.0", "0.0", "-1875.25"}) +
    "          ],\n"
    "          \"extremity\": [\n" +
    six("            ", {"-12500.0", "0.0", "-250.5", "0.0", "0.0", "3e-12"}) +
    "          ]\n"
    "        }\n"
    "      ]\n"
    "    }\n"
    "  ]\n"
    "}";

std::string write(const StoredResults& s) { return vlx_io::results_to_json(s).value(); }

// Gives the error message, or `(read)` when the text is accepted, so a table can also hold texts
// that must be read.
std::string failure(const std::string& text) {
  auto r = vlx_io::results_from_json(text);
  return r ? "(read)" : r.error().message();
}

// The example with `from` replaced by `to` (the first occurrence).
std::string edited(std::string_view from, std::string_view to) {
  std::string t = kExample;
  const size_t at = t.find(from);
  // Guards against an edit that matches nothing after the example has changed. A text that is not
  // found is reported here, and the replace call then throws because the position lies outside the
  // string.
  EXPECT_NE(at, std::string::npos) << from;
  return t.replace(at, from.size(), to);
}

TEST(ResultsStore, WorkedExampleAndEmptyLists) {
  EXPECT_EQ(write(one_case_store()), kExample);
  // 59 newlines and none at the end make 60 rows, which is why text added after the example is
  // reported in row 60.
  EXPECT_EQ(std::count(kExample.begin(), kExample.end(), '\n'), 59);

  // A quote, a backslash and a control byte go through the escaping, while the `é` stays as it is.
  StoredResults s = StoredResults::make({"g\"\\\x01", "é\n"});
  s.cases.emplace_back().case_id = -3;
  const std::string text = write(s);
  EXPECT_NE(text.find("\"generator\": \"g\\\"\\\\\\u0001\",\n    \"note\": \"é\\n\"\n"), std::string::npos) << text;
  // A case with nothing in it still writes all three lists, each as `[]`, and a negative case id
  // is kept.
  EXPECT_NE(text.find("      \"case_id\": -3,\n      \"displacements\": [],\n      \"reactions\": [],\n"
                      "      \"bar_forces\": []\n    }\n  ]\n}"),
            std::string::npos)
      << text;
  // The same holds one level up: a store without cases writes an empty list, not a missing key.
  EXPECT_TRUE(write(StoredResults::make({})).ends_with("\"cases\": []\n}"));
}

TEST(ResultsStore, NameAndLabelFollowTheListsOnlyWhenPresent) {
  StoredResults s = one_case_store();
  s.cases[0].name = "dead";
  s.cases[0].label = "pier 2 \"cast\"";
  const std::string text = write(s);
  EXPECT_NE(text.find("      \"bar_forces\": [\n"), std::string::npos);
  // The optional texts come after the lists. Checking the end of the text fixes both their order
  // and the absence of a trailing comma.
  EXPECT_TRUE(text.ends_with("      ],\n      \"name\": \"dead\",\n      \"label\": \"pier 2 \\\"cast\\\"\"\n    }\n  ]\n}"))
      << text;
  auto back = vlx_io::results_from_json(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->cases[0].name, s.cases[0].name);
  EXPECT_EQ(back->cases[0].label, s.cases[0].label);
  // Writing again compares everything at once, including the fields not looked at above.
  EXPECT_EQ(write(*back), text);
  // A store without them (as written before) reads without them; the array
  // form of a case may end before them, or hold them.
  auto old = vlx_io::results_from_json(kExample);
  ASSERT_TRUE(old);
  // A missing key leaves the optional unset instead of making an empty text, so writing such a
  // store adds no key.
  EXPECT_FALSE(old->cases[0].name || old->cases[0].label);
  const std::string head = "{\"schema_version\": 1, \"provenance\": [\"g\", \"\"], \"cases\": [";
  // In the array form of a case the meaning comes from the position: id, three lists, then name
  // and label. Four items are therefore the least that is accepted.
  auto four = vlx_io::results_from_json(head + "[1, [], [], []]]}");
  ASSERT_TRUE(four);
  auto six_items = vlx_io::results_from_json(head + "[1, [], [], [], \"dead\", \"min\"]]}");
  ASSERT_TRUE(six_items);
  // The sixth item is the label; the name has to precede it.
  EXPECT_EQ(six_items->cases[0].label, std::optional<std::string>("min"));
  // Three items are too few, and the message gives the minimum of 4 although 6 are allowed.
  EXPECT_TRUE(failure(head + "[1, [], []]]}").starts_with("JSON error: invalid length 3, expected struct CaseRecord with 4 elements"))
      << failure(head + "[1, [], []]]}");
}

TEST(ResultsStore, ReadsBackWhatItWrote) {
  // Uses the fixed text, not a freshly written one, so reader and writer are both held to the
  // documented form.
  auto s = vlx_io::results_from_json(kExample);
  ASSERT_TRUE(s) << s.error().message();
  EXPECT_EQ(write(*s), kExample);
  ASSERT_EQ(s->cases.size(), 1u);
  EXPECT_EQ(s->cases[0].bar_forces[0].extremity[5], 3e-12);

  // Random bit patterns: every finite double comes back exactly, -0.0 too.
  std::mt19937_64 rng(49);
  // 40 cases of 50 nodes with 6 values give 12000 doubles spread over the whole range of
  // exponents. The ids are random 64-bit patterns too, so about half are negative. Node ids within
  // a case must differ for the store to be read back, and with 50 draws from 2^64 patterns a clash
  // is practically impossible.
  StoredResults big = StoredResults::make({"x", "y"});
  for (int c = 0; c < 40; ++c) {
    vlx_io::CaseRecord& rec = big.cases.emplace_back();
    rec.case_id = static_cast<int64_t>(rng());
    for (int n = 0; n < 50; ++n) {
      vlx_io::NodeRecord& nr = rec.displacements.emplace_back();
      nr.node = static_cast<int64_t>(rng());
      for (double& v : nr.values) {
        // Draws again while the bits form a NaN or an infinity, since those are written as `null`
        // and would be refused on reading.
        do v = std::bit_cast<double>(rng());
        while (!std::isfinite(v));
      }
    }
  }
  // Set by hand because random bits would practically never produce a negative zero.
  big.cases[0].displacements[0].values[0] = -0.0;
  const std::string text = write(big);
  auto back = vlx_io::results_from_json(text);
  ASSERT_TRUE(back) << back.error().message();
  // Compares bits, not values: 0.0 == -0.0 is true, so an ordinary comparison would miss a lost
  // sign.
  for (size_t c = 0; c < big.cases.size(); ++c)
    for (size_t n = 0; n < 50; ++n)
      for (size_t k = 0; k < 6; ++k)
        ASSERT_EQ(std::bit_cast<uint64_t>(back->cases[c].displacements[n].values[k]),
                  std::bit_cast<uint64_t>(big.cases[c].displacements[n].values[k]));
  EXPECT_EQ(write(*back), text);
}

// The other side of the refusals: texts the writer would never produce but the reader accepts, and
// what they become when written again.
TEST(ResultsStore, ReaderTolerances) {
  // No sign convention: the default comes back; other texts are kept; unknown
  // keys anywhere are dropped; array forms; integers read as floats.
  const std::string minimal =
      R"({"x": {"deep": [[1, {"a": null}]]}, "schema_version": 0, "provenance": ["gen", "n"],)"
      R"( "cases": [[7, [[2, [1, 2, 3, 4, 5, 6]]], [], [{"bar": 3, "origin": [0,0,0,0,0,0],)"
      R"( "extremity": [1,1,1,1,1,1], "more": true}]], [7, [], [], []]]})";
  auto s = vlx_io::results_from_json(minimal);
  ASSERT_TRUE(s) << s.error().message();
  // Version 0 is below the current one and is accepted; only a newer version is refused.
  EXPECT_EQ(s->schema_version, 0u);
  EXPECT_EQ(s->provenance, (vlx_io::Provenance{"gen", "n"}));
  // The text has no such key, so the default convention is filled in.
  EXPECT_EQ(s->sign_convention, vlx_io::kBarForceSignConvention);
  ASSERT_EQ(s->cases.size(), 2u);
  // Two cases with id 7 are both kept: ids need not be unique among cases.
  EXPECT_EQ(s->cases[1].case_id, 7);
  EXPECT_EQ(s->cases[0].displacements[0].values[5], 6.0);
  // The version that was read is written back, not raised to 1, and the unknown keys are gone.
  const std::string again = write(*s);
  EXPECT_NE(again.find("\"schema_version\": 0,"), std::string::npos);
  EXPECT_EQ(again.find("more"), std::string::npos);
  // After one pass the text is stable: reading and writing it again changes nothing.
  EXPECT_EQ(write(vlx_io::results_from_json(again).value()), again);

  // The convention is free text to the reader, so a changed wording is kept, not compared with the
  // default or replaced by it.
  auto other = vlx_io::results_from_json(edited("N tension-positive", "compression"));
  ASSERT_TRUE(other);
  EXPECT_TRUE(other->sign_convention.starts_with("compression (internal"));
}

TEST(ResultsStore, ReaderRefusals) {
  // The root object counts as one level: 126 lists inside it read, 127 do not.
  const std::string deep = std::string(126, '[') + std::string(126, ']');
  // Places refer to the edited text. The first six values close in row 21: with one value removed
  // the length error is in row 20, with one added on its own row it is in row 22. A nested list
  // counts as one item, so adding a list and a text gives length 8. The range rows sit just past
  // the edge: 4294967296 is 2^32 and 9223372036854775808 is 2^63. Version 3 with `cases` given
  // twice reports the duplicate, because the version is judged only after the whole text has
  // parsed.
  const std::pair<std::string, std::string> rows[] = {
      {edited("\"schema_version\": 1", "\"schema_version\": -1"),
       "JSON error: invalid value: integer `-1`, expected u32 at line 2 column 22"},
      {edited("0.0,\n            -0.00123,", "-0.00123,"),
       "JSON error: invalid length 5, expected an array of length 6 at line 20 column 11"},
      {kExample.substr(0, kExample.find(",\n  \"cases\"")) + "\n}",
       "JSON error: missing field `cases` at line 8 column 1"},
      {"", "JSON error: EOF while parsing a value at line 1 column 0"},
      {"\xEF\xBB\xBF{}", "JSON error: expected value at line 1 column 1"},
      {edited("\"schema_version\": 1", "\"schema_version\": 2"),
       "model error: results schema version 2 is newer than supported 1"},
      {edited("\"schema_version\": 1", "\"schema_version\": 4294967296"),
       "JSON error: invalid value: integer `4294967296`, expected u32 at line 2 column 30"},
      {edited("\"schema_version\": 1", "\"schema_version\": 1.0"),
       "JSON error: invalid type: floating point `1.0`, expected u32 at line 2 column 23"},
      {edited("\"node\": 2", "\"node\": 1.0"),
       "JSON error: invalid type: floating point `1.0`, expected i64 at line 13 column 21"},
      {edited("\"case_id\": 1", "\"case_id\": 9223372036854775808"),
       "JSON error: invalid value: integer `9223372036854775808`, expected i64 at line 10 column 36"},
      {edited("-0.00123", "null"), "JSON error: invalid type: null, expected f64 at line 16 column 16"},
      {edited("-0.00123", "1e999"), "JSON error: number out of range at line 16 column 17"},
      {edited("-0.00123", "\"a\""), "JSON error: invalid type: string \"a\", expected f64 at line 16 column 15"},
      {edited("0.0\n          ]", "0.0,\n            7.0\n          ]"),
       "JSON error: invalid length 7, expected an array of length 6 at line 22 column 11"},
      {edited("0.0\n          ]", "0.0, [8, {\"a\": 9}], \"t\"\n          ]"),
       "JSON error: invalid length 8, expected an array of length 6 at line 21 column 11"},
      {edited("\"node\": 2,", "\"node\": 2, \"node\": 3,"),
       "JSON error: duplicate field `node` at line 13 column 27"},
      {edited("\"generator\": \"vantelorix\"", "\"generator\": null"),
       "JSON error: invalid type: null, expected a string at line 4 column 21"},
      {edited("\"provenance\": {", "\"provenance\": 5, \"p\": {"),
       "JSON error: invalid type: integer `5`, expected struct Provenance at line 3 column 17"},
      {edited("\"provenance\": {", "\"provenance\": [\"a\"], \"p\": {"),
       "JSON error: invalid length 1, expected struct Provenance with 2 elements at line 3 column 21"},
      {edited("\"cases\": [", "\"cases\": {\"a\": 1}, \"c\": ["),
       "JSON error: invalid type: map, expected a sequence at line 8 column 11"},
      {edited("\"displacements\": [\n        {", "\"displacements\": [\n        true, {"),
       "JSON error: invalid type: boolean `true`, expected struct NodeRecord at line 12 column 12"},
      {edited("\"values\": [", "\"values\": {}, \"v\": ["),
       "JSON error: invalid type: map, expected an array of length 6 at line 14 column 20"},
      {R"([1, {"generator": "g", "note": ""}, "s"])",
       "JSON error: invalid length 3, expected struct StoredResults with 4 elements at line 1 column 40"},
      {R"({"schema_version": 1, "provenance": ["g", ""], "cases": [[1, [], []]]})",
       "JSON error: invalid length 3, expected struct CaseRecord with 4 elements at line 1 column 68"},
      {R"({"schema_version": 1, "provenance": ["g", ""], "cases": [[1, [], [], [[1, [0,0,0,0,0,0]]]]]})",
       "JSON error: invalid length 2, expected struct BarRecord with 3 elements at line 1 column 88"},
      {R"({"schema_version": 1, "provenance": ["g", "", 5], "cases": []})",
       "JSON error: invalid length 3, expected struct Provenance with 2 elements at line 1 column 48"},
      {R"({"schema_version": 1, "provenance": ["g", ""], "cases": [[1, [[2, [0,0,0,0,0,0], 2]], [], []]]})",
       "JSON error: invalid length 3, expected struct NodeRecord with 2 elements at line 1 column 83"},
      {R"({"schema_version": 1, "provenance": ["g", ""], "cases": [], "x": )" + deep + "}", "(read)"},
      {R"({"schema_version": 1, "provenance": ["g", ""], "cases": [], "x": [)" + deep + "]}",
       "JSON error: recursion limit exceeded at line 1 column 192"},
      {R"({"schema_version": 3, "provenance": ["g", ""], "cases": [], "cases": []})",
       "JSON error: duplicate field `cases` at line 1 column 67"},
      {R"({"schema_version": 1, "provenance": {"note": ""}, "cases": []})",
       "JSON error: missing field `generator` at line 1 column 48"},
      {kExample + " x", "JSON error: trailing characters at line 60 column 3"},
      {kExample.substr(0, 200), "JSON error: EOF while parsing a string at line 7 column 106"},
  };
  // Only the first 80 characters are shown on failure, since some of the texts are long.
  for (const auto& [text, message] : rows) EXPECT_EQ(failure(text), message) << text.substr(0, 80);
}

TEST(ResultsStore, ARowRepeatedInACaseIsRefusedByName) {
  // Of two rows for one node a query would read only the first; case ids
  // may repeat (an envelope's minimum and maximum share one).
  const std::string six = "[0,0,0,0,0,0]", other = "[1,2,3,4,5,6]";
  // Wraps case texts in a complete store. The version can be set so that one row can combine a
  // repeated id with a version that is too new.
  auto store = [&](const std::string& cases, int version = 1) {
    return R"({"schema_version": )" + std::to_string(version) + R"(, "provenance": ["g", ""], "cases": [)" + cases +
           "]}";
  };
  // Array forms keep the rows short; a node is its id and six values.
  auto node = [](int id, const std::string& v) { return "[" + std::to_string(id) + ", " + v + "]"; };
  // A bar takes its id and two sets of six values.
  auto bar = [&](int id) { return "[" + std::to_string(id) + ", " + six + ", " + six + "]"; };
  // `n2` and `n2b` have the same node id but different values, which shows that a repeat is judged
  // by id alone.
  const std::string n2 = node(2, six), n3 = node(3, six), n2b = node(2, other);
  // Each list is checked by itself: in case 5 node 2 stands in both displacements and reactions
  // without complaint, and only bar 10 is a repeat. The two rows need not be neighbours, as 10,
  // 11, 10 shows.
  const std::pair<std::string, std::string> rows[] = {
      {store("[1, [" + n2 + ", " + n3 + ", " + n2b + "], [], []]"),
       "model error: case 1 lists node 2 twice in `displacements`"},
      {store("[1, [" + n2 + "], [" + n3 + ", " + n3 + "], []], [4, [], [], []]"),
       "model error: case 1 lists node 3 twice in `reactions`"},
      {store("[-1, [], [], []], [5, [" + n2 + "], [" + n2 + "], [" + bar(10) + ", " + bar(11) + ", " + bar(10) + "]]"),
       "model error: case 5 lists bar 10 twice in `bar_forces`"},
      // the first repeat in file order, whatever list it is in
      {store("[1, [" + n2 + "], [], [" + bar(7) + ", " + bar(7) + "]], [2, [" + n3 + ", " + n3 + "], [], []]"),
       "model error: case 1 lists bar 7 twice in `bar_forces`"},
      // a malformed text and a newer version are reported first
      {store("[1, [" + n2 + ", " + n2 + "], [], []], [2, [], []]"),
       "JSON error: invalid length 3, expected struct CaseRecord with 4 elements at line 1 column 123"},
      {store("[1, [" + n2 + ", " + n2 + "], [], []]", 2), "model error: results schema version 2 is newer than supported 1"},
  };
  for (const auto& [text, message] : rows) EXPECT_EQ(failure(text), message) << text;

  // ids in any order, once each, read back in their order
  auto unordered = vlx_io::results_from_json(
      store("[1, [" + node(5, six) + ", " + n3 + ", " + node(-4, six) + ", " + node(7, six) + "], [" + n3 + ", " + n2 +
            "], [" + bar(11) + ", " + bar(10) + "]]"));
  // The lists are out of order and include a negative id; uniqueness is required, sorting is not.
  ASSERT_TRUE(unordered) << unordered.error().message();
  // The third row is still the third, so the reader does not sort while it looks for repeats.
  EXPECT_EQ(unordered->cases[0].displacements[2].node, -4);
  EXPECT_EQ(unordered->cases[0].bar_forces[1].bar, 10);

  // Both cases have id -1 and list the same node and the same bar. This is allowed because repeats
  // count only within one case.
  auto shared = vlx_io::results_from_json(store("[-1, [" + n2 + "], [" + n2 + "], [" + bar(10) + "]], [-1, [" + n2b +
                                                "], [" + n2b + "], [" + bar(10) + "]]"));
  ASSERT_TRUE(shared) << shared.error().message();
  ASSERT_EQ(shared->cases.size(), 2u);
  // The second case keeps its own values: 6.0 comes from `n2b`, not from the first case's zeros.
  EXPECT_EQ(shared->cases[1].displacements[0].values[5], 6.0);
}

// The writer does not fail on a NaN, so a store can be written that will not read back. The
// refusal comes only at reading, with the place of the `null`.
TEST(ResultsStore, NonFiniteWrittenAsNullIsRefusedOnReading) {
  StoredResults s = one_case_store();
  // The third reaction value, 12500.0 in the example, so the `null` stands where that number was.
  s.cases[0].reactions[0].values[2] = std::numeric_limits<double>::quiet_NaN();
  const std::string text = write(s);
  EXPECT_NE(text.find("            null,\n"), std::string::npos);
  EXPECT_EQ(failure(text), "JSON error: invalid type: null, expected f64 at line 30 column 16");
}

// No analysis hands a store a value that is not finite (a combination that
// overflows is refused first); the sampling refuses one all the same, at its
// first place in store order.
TEST(ResultsStore, SamplingRefusesAValueThatIsNotFinite) {
  vlx_model::Model m;
  // Node ids 4 and 9 differ from their positions 0 and 1, so a message that gave the position
  // instead of the id would be noticed.
  m.nodes = {{4, {}}, {9, {}}};
  const double inf = std::numeric_limits<double>::infinity();
  struct Row {
    bool reaction;
    size_t at;
    double value;
    const char* text;
  } rows[] = {
      {false, 7, inf, "model error: results contain a non-finite value (NaN/Inf) in case -1, node 9"},
      {true, 2, std::nan(""), "model error: results contain a non-finite value (NaN/Inf) in case -1, node 4"},
  };
  for (const Row& row : rows) {
    vlx_analysis::statics::StaticResults r;
    // Maps each node id to its position, and so to its block of six entries.
    r.node_index = {{4, 0}, {9, 1}};
    r.dofs_per_node = 6;
    vlx_analysis::statics::CaseResult& c = r.cases.emplace_back();
    c.case_id = -1;
    // Two nodes times six entries give 12. Everything starts finite, so the single value set below
    // is the only possible cause of a refusal.
    c.u_full.assign(12, 0.0);
    c.reactions.assign(12, 0.0);
    (row.reaction ? c.reactions : c.u_full)[row.at] = row.value;
    r.index_bars();
    const auto stored = vlx_io::sample_results(m, r, vlx_io::Provenance{});
    // Stops here on success, because reading error() from a result that holds a value would not be
    // valid.
    ASSERT_FALSE(stored);
    EXPECT_EQ(stored.error().message(), row.text);
  }
}

// The mutated text either reads or fails with one of the two message kinds. The seed is fixed, so
// a failure repeats.
TEST(ResultsStore, MutationsNeverCrash) {
  std::mt19937_64 rng(7);
  const std::string base = write(one_case_store());
  for (int trial = 0; trial < 3000; ++trial) {
    std::string t = base;
    // The four kinds of damage take turns, 750 trials each.
    switch (trial % 4) {
      // The new length is below the old one, so at least one character is cut, and sometimes all
      // of them.
      case 0: t.resize(rng() % t.size()); break;
      // Any byte value may come in, including ones that are not valid UTF-8.
      case 1: t[rng() % t.size()] = static_cast<char>(rng()); break;
      case 2: t.insert(rng() % t.size(), std::string(rng() % 300, "[{"[trial % 2])); break;
      // Inserted inside or after a number this can give a huge exponent, which must end as a range
      // error and not as an infinity.
      default: t.insert(rng() % t.size(), "1e" + std::to_string(rng() % 100000)); break;
    }
    auto r = vlx_io::results_from_json(t);
    // Some damage leaves the text readable, such as a changed digit, so success is accepted
    // without looking at the values.
    if (!r) {
      const std::string m = r.error().message();
      EXPECT_TRUE(m.starts_with("JSON error: ") || m.starts_with("model error: ")) << m;
    }
  }
}

}  // namespace
