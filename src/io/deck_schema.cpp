// Schema generation: one definition per deck record under "$defs", each key
// with the fragment of its value kind, its default, word list and
// documentation; then the keyword order of schema objects is applied.
#include "io/deck_schema.hpp"

#include <algorithm>
#include <span>

#include "io/deck_records.hpp"
#include "io/json_writer.hpp"

namespace vlx_io {

namespace {

using J = JsonValue;

// Turns the deck's key tables into a tree of JSON values and prints it as a schema.
// model_schema_json builds the root record and one definition per record below it; record_schema
// walks a record's keys and key_schema picks the fragment for each value kind, pointing to other
// records by reference instead of nesting them. Load records also get conditions that tie their
// keys to their type. The builders add keywords in no special order, so order_schema has to run
// once the whole tree is complete and before it is written.
constexpr std::string_view kMetaSchema = "https://json-schema.org/draft/2020-12/schema";

constexpr std::string_view kRootDescription =
    "Declarative YAML model format for the vantelorix linear-static MVP. It is generated from the vlx-io "
    "front-end records (see `model_schema_json`) and describes the YAML deck as written, not the internal IR. "
    "Enumerated string fields (option, kind, frame) are validated in their canonical lowercase form; the loader "
    "additionally accepts uppercase variants. Regenerate with the `dump-schema` example when the DTOs change.";

J type_word(std::string_view word) { return J::of_string(word); }

// The pointer resolves only if the record's name is also a key of the definitions map, which
// model_schema_json fills from deck_record_specs.
J ref_object(std::string_view record) {
  J o = J::object();
  o.add("$ref", J::of_string("#/$defs/" + std::string(record)));
  return o;
}

J number_schema() {
  J o = J::object();
  o.add("type", type_word("number"));
  o.add("format", type_word("double"));
  return o;
}

J fixed_numbers(uint8_t n) {
  J o = J::object();
  o.add("type", type_word("array"));
  o.add("items", number_schema());
  o.add("maxItems", J::of_int(n));
  o.add("minItems", J::of_int(n));
  return o;
}

// key_schema calls this only for a kind other than None, so a null result is a default of null
// written out, distinct from a key with no default at all.
J default_value(const KeyDefault& d) {
  switch (d.kind) {
    case KeyDefault::Kind::Null: return J::null_value();
    case KeyDefault::Kind::Number: return J::of_float(d.number);
    case KeyDefault::Kind::EmptyList: return J::array();
    case KeyDefault::Kind::Text: return J::of_string(d.text);
    case KeyDefault::Kind::None: break;
  }
  return J::null_value();
}

J key_schema(const KeySpec& k) {
  J s = J::object();
  switch (k.kind) {
    case ValueKind::Text: s.add("type", type_word("string")); break;
    case ValueKind::Number: s = number_schema(); break;
    case ValueKind::Integer:
      s.add("type", type_word("integer"));
      s.add("format", type_word("int64"));
      break;
    case ValueKind::Count:
      s.add("type", type_word("integer"));
      s.add("format", type_word("uint"));
      s.add("minimum", J::of_int(0));
      break;
    case ValueKind::TextList: {
      J item = J::object();
      item.add("type", type_word("string"));
      s.add("type", type_word("array"));
      s.add("items", std::move(item));
      break;
    }
    case ValueKind::NumberList:
      s.add("type", type_word("array"));
      s.add("items", number_schema());
      // A zero count leaves the length open; a count of 6 gives equal bounds, so exactly 6 numbers
      // pass.
      if (k.items) {
        s.add("maxItems", J::of_int(k.items));
        s.add("minItems", J::of_int(k.items));
      }
      break;
    case ValueKind::Numbers: s = fixed_numbers(k.n); break;
    case ValueKind::NumbersList:
      s.add("type", type_word("array"));
      s.add("items", fixed_numbers(k.n));
      break;
    case ValueKind::Record:
      // A reference carries no type word to widen, so an optional record offers null as a second
      // branch, and the null step after the switch finds nothing to change.
      if (k.optional) {
        J null_type = J::object();
        null_type.add("type", type_word("null"));
        s.add("anyOf", J::array({ref_object(k.record), std::move(null_type)}));
      } else {
        s = ref_object(k.record);
      }
      break;
    case ValueKind::RecordList:
      s.add("type", type_word("array"));
      s.add("items", ref_object(k.record));
      break;
    // The fragment stays an empty object, which accepts any value.
    case ValueKind::Free: break;
  }
  // An optional value with a type word admits null too.
  if (k.optional) {
    // The single word becomes a pair, so "number" turns into ["number", "null"]. Keywords such as
    // items or minimum can stay, since they do not apply to null.
    if (J* t = s.find("type"); t && t->kind == J::Kind::String) *t = J::array({*t, type_word("null")});
  }
  if (!k.description.empty()) s.add("description", J::of_string(k.description));
  if (k.fallback.kind != KeyDefault::Kind::None) s.add("default", default_value(k.fallback));
  if (!k.words.empty()) {
    J words = J::array();
    for (std::string_view w : k.words) words.items.push_back(J::of_string(w));
    // The word list is checked independently of the type, so without null here an optional key
    // written as null would still be refused.
    if (k.optional) words.items.push_back(J::null_value());
    s.add("enum", std::move(words));
  }
  return s;
}

J record_schema(const RecordSpec& r) {
  J s = J::object();
  s.add("type", type_word("object"));
  if (!r.description.empty()) s.add("description", J::of_string(r.description));
  J props = J::object();
  J required = J::array();
  for (const KeySpec& k : r.keys) {
    props.add(k.name, key_schema(k));
    if (k.required) required.items.push_back(J::of_string(k.name));
  }
  s.add("properties", std::move(props));
  // A key outside the table, such as a misspelt one, fails validation instead of passing
  // unnoticed.
  s.add("additionalProperties", J::of_bool(false));
  if (!required.items.empty()) s.add("required", std::move(required));
  return s;
}

// An empty `first` adds nothing; otherwise it goes ahead of the words.
J words_array(std::span<const std::string_view> words, std::string_view first = {}) {
  J a = J::array();
  if (!first.empty()) a.items.push_back(J::of_string(first));
  for (std::string_view w : words) a.items.push_back(J::of_string(w));
  return a;
}

// A load record takes the keys its type reads and no other, and those it
// cannot do without: one condition per kind, on the canonical type words.
J load_kind_conditions() {
  J all = J::array();
  for (const LoadKindSpec& kind : load_kind_specs()) {
    J type = J::object();
    type.add("enum", words_array(kind.words));
    J if_props = J::object();
    if_props.add("type", std::move(type));
    J when = J::object();
    when.add("properties", std::move(if_props));
    // `properties` says nothing about an absent key, so without this line a record with no type
    // would match every condition and be held to all the kinds' rules at once.
    when.add("required", J::array({J::of_string("type")}));
    J names = J::object();
    // "type" is put in front because the kind's key list leaves it out, and propertyNames would
    // otherwise refuse the very key that selected the condition.
    names.add("enum", words_array(kind.keys, "type"));
    J then = J::object();
    then.add("propertyNames", std::move(names));
    if (!kind.required.empty()) then.add("required", words_array(kind.required));
    J cond = J::object();
    cond.add("if", std::move(when));
    cond.add("then", std::move(then));
    all.items.push_back(std::move(cond));
  }
  return all;
}

// Keyword order inside a schema object: the leading keywords in their fixed
// order, the rest by name, the definition maps last.
int rank(std::string_view key) {
  // The loop bound is the number of entries here, and their indexes must stay below the ranks 8
  // and 9 returned further down.
  static constexpr std::string_view kLeading[] = {"$id", "$schema", "title", "description", "type", "format",
                                                  "properties"};
  for (int i = 0; i < 7; ++i)
    if (key == kLeading[i]) return i;
  if (key == "$defs" || key == "definitions") return 9;
  return 8;
}

void order_schema(J& s);

// The members of these maps are names chosen by the deck, not keywords, so a property called
// "type" or "name" is sorted by its bytes and gets no rank; each value is a schema again and is
// ordered as one.
void order_by_name(J& map) {
  std::stable_sort(map.members.begin(), map.members.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [name, sub] : map.members) order_schema(sub);
}

void order_schema(J& s) {
  if (s.kind == J::Kind::Array) {
    // Elements keep their places, so word lists and required keys stay in table order; only
    // objects inside the array are reordered.
    for (J& x : s.items) order_schema(x);
    return;
  }
  if (s.kind != J::Kind::Object) return;
  std::stable_sort(s.members.begin(), s.members.end(), [](const auto& a, const auto& b) {
    const int ra = rank(a.first), rb = rank(b.first);
    if (ra != rb) return ra < rb;
    // Only rank 8 falls back to the name. Equal keys of other ranks compare as equivalent, which
    // keeps the ordering strict and leaves them in insertion order.
    return ra == 8 && a.first < b.first;
  });
  for (auto& [key, value] : s.members) {
    // A default is data rather than a schema, so its content is left as built.
    if (key == "default") continue;
    if (key == "properties" || key == "$defs" || key == "definitions") {
      order_by_name(value);
    } else {
      order_schema(value);
    }
  }
}

}  // namespace

std::string model_schema_json() {
  J root = record_schema(model_record_spec());
  root.add("title", J::of_string("vantelorix model (MVP subset)"));
  root.add("description", J::of_string(kRootDescription));
  root.add("$schema", J::of_string(kMetaSchema));
  J defs = J::object();
  for (const RecordSpec& r : deck_record_specs()) {
    J d = record_schema(r);
    // Only the load record is flat over several kinds, so it alone needs rules that depend on its
    // type.
    if (r.name == "LoadDto") d.add("allOf", load_kind_conditions());
    defs.add(r.name, std::move(d));
  }
  root.add("$defs", std::move(defs));
  order_schema(root);
  return to_json_text(root) + "\n";
}

}  // namespace vlx_io
