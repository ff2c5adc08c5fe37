// Writer and reader of the results store.
#include "io/results_store.hpp"

#include <optional>
#include <unordered_set>
#include <utility>

#include "io/json_records.hpp"
#include "text/format.hpp"

namespace vlx_io {

using vlx_base::Err;
using vlx_base::Unit;

StoredResults StoredResults::make(Provenance provenance) {
  StoredResults s;
  s.provenance = std::move(provenance);
  return s;
}

namespace {

// The six numbers go out in index order without names, so the position in the array is all that
// tells the reader which component it has.
void write_six(JsonWriter& w, std::string_view key, const std::array<double, 6>& v) {
  w.key(key);
  w.begin_array();
  for (double x : v) w.number(x);
  w.end_array();
}

// An empty list is still written, as an empty array: read_case requires the keys of both node
// lists.
void write_nodes(JsonWriter& w, std::string_view key, const std::vector<NodeRecord>& nodes) {
  w.key(key);
  w.begin_array();
  for (const NodeRecord& n : nodes) {
    w.begin_object();
    w.key("node");
    w.integer(n.node);
    write_six(w, "values", n.values);
    w.end_object();
  }
  w.end_array();
}

}  // namespace

vlx_base::Result<std::string, IoError> results_to_json(const StoredResults& store) {
  std::string out;
  // Roughly the bytes of a case: 8 lines of about 24 bytes per record.
  size_t records = 0;
  // A bar counts twice because it writes two arrays of six. With 10 nodes and 9 bars a case has 10
  // + 10 + 18 = 38 records, which reserves 512 + 7600 = 8112 bytes. This is an estimate for the
  // allocation, and a longer text still fits since the string grows.
  for (const CaseRecord& c : store.cases) records += c.displacements.size() + c.reactions.size() + 2 * c.bar_forces.size();
  out.reserve(512 + records * 200);
  JsonWriter w(out);
  w.begin_object();
  write_schema_version_field(w, store.schema_version);
  write_provenance_field(w, store.provenance);
  w.key("sign_convention");
  w.string(store.sign_convention);
  w.key("cases");
  w.begin_array();
  for (const CaseRecord& c : store.cases) {
    w.begin_object();
    w.key("case_id");
    w.integer(c.case_id);
    write_nodes(w, "displacements", c.displacements);
    write_nodes(w, "reactions", c.reactions);
    w.key("bar_forces");
    w.begin_array();
    for (const BarRecord& b : c.bar_forces) {
      w.begin_object();
      w.key("bar");
      w.integer(b.bar);
      write_six(w, "origin", b.origin);
      write_six(w, "extremity", b.extremity);
      w.end_object();
    }
    w.end_array();
    for (const auto& [key, text] : {std::pair{"name", &c.name}, std::pair{"label", &c.label}}) {
      // This tests presence, not length: a name that is present but empty is written as an empty
      // text and so comes back present.
      if (!*text) continue;
      w.key(key);
      w.string(**text);
    }
    w.end_object();
  }
  w.end_array();
  w.end_object();
  return out;
}

namespace {

JsonStatus read_node(JsonReader& r, NodeRecord& n) {
  static constexpr std::array<JsonField, 2> kFields{{{"node"}, {"values"}}};
  // Index 1 is the array of values, and the lines after it handle index 0, the id. The id is
  // stored after its read succeeded, so a refused one leaves the record's 0.
  return read_json_record(r, "NodeRecord", kFields, [&](size_t k) -> JsonStatus {
    if (k == 1) return read_json_six(r, n.values);
    auto id = read_json_i64(r);
    if (!id) return Err{std::move(id).error()};
    n.node = *id;
    return Unit{};
  });
}

JsonStatus read_bar(JsonReader& r, BarRecord& b) {
  static constexpr std::array<JsonField, 3> kFields{{{"bar"}, {"origin"}, {"extremity"}}};
  return read_json_record(r, "BarRecord", kFields, [&](size_t k) -> JsonStatus {
    if (k == 1) return read_json_six(r, b.origin);
    if (k == 2) return read_json_six(r, b.extremity);
    auto id = read_json_i64(r);
    if (!id) return Err{std::move(id).error()};
    b.bar = *id;
    return Unit{};
  });
}

// The record is added before it is read, so a failure leaves a partly filled one at the end of the
// list. That is harmless because results_from_json drops the whole store on an error.
JsonStatus read_nodes(JsonReader& r, std::vector<NodeRecord>& out) {
  out.clear();
  return read_json_list(r, [&]() { return read_node(r, out.emplace_back()); });
}

JsonStatus read_case(JsonReader& r, CaseRecord& c) {
  // The positions in this table are the case numbers of the switch below, so a key added anywhere
  // but at the end shifts them.
  static constexpr std::array<JsonField, 6> kFields{{{"case_id"},
                                                     {"displacements"},
                                                     {"reactions"},
                                                     {"bar_forces"},
                                                     {"name", false, true, true},
                                                     {"label", false, true, true}}};
  return read_json_record(r, "CaseRecord", kFields, [&](size_t k) -> JsonStatus {
    switch (k) {
      case 0: {
        auto id = read_json_i64(r);
        if (!id) return Err{std::move(id).error()};
        c.case_id = *id;
        return Unit{};
      }
      case 1: return read_nodes(r, c.displacements);
      case 2: return read_nodes(r, c.reactions);
      case 4:
      case 5: {
        auto t = read_json_text(r);
        if (!t) return Err{std::move(t).error()};
        (k == 4 ? c.name : c.label) = std::move(t).value();
        return Unit{};
      }
      // Index 3, the bar forces.
      default:
        c.bar_forces.clear();
        return read_json_list(r, [&]() { return read_bar(r, c.bar_forces.emplace_back()); });
    }
  });
}

JsonStatus read_store(JsonReader& r, StoredResults& s) {
  // A text without a sign convention is accepted and keeps the default text that StoredResults
  // starts with; the other three keys are required.
  static constexpr std::array<JsonField, 4> kFields{
      {{"schema_version"}, {"provenance"}, {"sign_convention", false}, {"cases"}}};
  return read_json_record(r, "StoredResults", kFields, [&](size_t k) -> JsonStatus {
    switch (k) {
      case 0: {
        auto v = read_json_u32(r);
        if (!v) return Err{std::move(v).error()};
        s.schema_version = *v;
        return Unit{};
      }
      case 1: {
        auto p = read_provenance(r);
        if (!p) return Err{std::move(p).error()};
        s.provenance = std::move(p).value();
        return Unit{};
      }
      case 2: {
        auto t = read_json_text(r);
        if (!t) return Err{std::move(t).error()};
        s.sign_convention = std::move(t).value();
        return Unit{};
      }
      default:
        s.cases.clear();
        return read_json_list(r, [&]() { return read_case(r, s.cases.emplace_back()); });
    }
  });
}

// The first id of `rows` that an earlier row already holds.  Rows in
// ascending order (as the model's nodes and bars mostly are) hold none, which
// one pass tells without a table.
template <class Row>
std::optional<int64_t> repeated_id(const std::vector<Row>& rows, int64_t Row::*id) {
  // The comparison is strict, so equal neighbours end the pass too. Ids 1, 2, 2 stop at 2 < 2 and
  // go to the table, which returns 2; ids 1, 3, 2 also go to the table but hold no repeat.
  bool ascending = true;
  for (size_t k = 1; k < rows.size() && ascending; ++k) ascending = rows[k - 1].*id < rows[k].*id;
  if (ascending) return std::nullopt;
  // The table finds repeats that are not neighbours, such as 5, 1, 5: inserting the second 5
  // reports that it is already there, and that id is returned.
  std::unordered_set<int64_t> seen;
  seen.reserve(rows.size());
  for (const Row& row : rows)
    if (!seen.insert(row.*id).second) return row.*id;
  return std::nullopt;
}

// One row per node and per bar in each case: of two rows for one node, a
// query could only ever read the first, and nothing tells which is right.
std::optional<IoError> repeated_row(const StoredResults& s) {
  // The first repeat found is the one reported: cases in store order, and within a case
  // displacements, then reactions, then bar forces.
  for (const CaseRecord& c : s.cases) {
    for (auto [rows, key] : {std::pair{&c.displacements, "displacements"}, std::pair{&c.reactions, "reactions"}})
      if (auto node = repeated_id(*rows, &NodeRecord::node))
        return IoError::model(vlx_text::format("case {} lists node {} twice in `{}`", c.case_id, *node, key));
    if (auto bar = repeated_id(c.bar_forces, &BarRecord::bar))
      return IoError::model(vlx_text::format("case {} lists bar {} twice in `bar_forces`", c.case_id, *bar));
  }
  return std::nullopt;
}

}  // namespace

vlx_base::Result<StoredResults, IoError> results_from_json(std::string_view text) {
  JsonReader r(text);
  StoredResults s;
  auto status = read_store(r, s);
  // The end of the text is checked after a successful read alone, so an earlier error is not
  // overwritten by a later one.
  if (status) status = r.finish();
  if (!status) return Err{IoError::json(status.error().text())};
  // The version is tested after the whole text was read, so a newer store whose layout this reader
  // refuses fails with a JSON error first. Lower versions pass.
  if (s.schema_version > kResultsSchemaVersion)
    return Err{IoError::model(vlx_text::format("results schema version {} is newer than supported {}",
                                               s.schema_version, kResultsSchemaVersion))};
  // This runs on the complete store because a repeat can be told only once a list has been read to
  // its end.
  if (auto e = repeated_row(s)) return Err{std::move(*e)};
  return s;
}

}  // namespace vlx_io
