// Reading a deck text into its records: one pass over the YAML events with a
// path of keys and list positions, so every failure names where it lies.
//
// Inside this file a failure is thrown as `Failure` and caught once at
// `ModelDto::deserialize`, which returns it as a value; nothing escapes.
#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <unordered_set>
#include <utility>

#include "io/deck_records.hpp"
#include "io/yaml_events.hpp"
#include "io/yaml_scalar.hpp"
#include "text/format.hpp"

namespace vlx_io {

namespace {

// Open collections allowed at once, shared by lists, records and free values. With 128 open, the
// next one fails in `enter`; this also bounds how deep `free_node` can recurse.
constexpr uint32_t kMaxDepth = 128;

// Carries the finished message, path and location included, so the catch in `deserialize` has
// nothing to add.
struct Failure {
  std::string text;
};

using Ev = YamlEvent;
using EK = YamlEvent::Kind;

// A free value kept whole: the keys of a free mapping, compared for repeats.
struct FreeNode {
  enum class Kind : uint8_t { Null, Bool, PosInt, NegInt, Float, Text, Seq, Map, Tagged };
  Kind kind = Kind::Null;
  // `kind` decides which of the fields below holds the value; `operator==` and `scalar_key_id`
  // read no other.
  bool b = false;
  uint64_t u = 0;
  int64_t i = 0;
  double f = 0.0;
  std::string text;  // Text; Tagged: the tag
  std::vector<FreeNode> items;  // Seq; Map: key, value, key, value...; Tagged: the value
  // Counted even when `keep` is off and `items` stays empty, which is how `free` tells `[1]` from
  // `[]` without storing anything.
  size_t entries = 0;           // items or pairs read, kept or not

  bool operator==(const FreeNode& o) const {
    // Kinds must match first, so the integer 1, the float 1.0 and the text "1" are three different
    // keys.
    if (kind != o.kind) return false;
    switch (kind) {
      case Kind::Null: return true;
      case Kind::Bool: return b == o.b;
      case Kind::PosInt: return u == o.u;
      case Kind::NegInt: return i == o.i;
      // NaN is unequal to itself, so the second half makes two NaN keys count as a repeat.
      // `scalar_key_id` gives the same answer through its fixed "dnan".
      case Kind::Float: return f == o.f || (f != f && o.f != o.f);
      case Kind::Text: return text == o.text;
      case Kind::Tagged: return text == o.text && items == o.items;
      // Seq and Map compare their items in written order, so two mappings match when the same
      // pairs come in the same sequence.
      default: return items == o.items;
    }
  }

  std::string duplicate_text() const {
    switch (kind) {
      case Kind::Null: return "duplicate entry with null key";
      case Kind::Bool: return b ? "duplicate entry with key `true`" : "duplicate entry with key `false`";
      case Kind::PosInt: return "duplicate entry with key " + std::to_string(u);
      case Kind::NegInt: return "duplicate entry with key " + std::to_string(i);
      case Kind::Float: return "duplicate entry with key " + free_float_text(f);
      case Kind::Text: return "duplicate entry with key " + debug_quoted(text);
      // Collections and tagged values have no short printed form, so the message leaves the key
      // out.
      default: return "duplicate entry in YAML map";
    }
  }
};

FreeNode free_scalar(const Ev& e) {
  FreeNode n;
  const ScalarValue v = resolve_scalar(e.value, e.plain);
  switch (v.kind) {
    case ScalarValue::Kind::Null: n.kind = FreeNode::Kind::Null; break;
    case ScalarValue::Kind::Bool:
      n.kind = FreeNode::Kind::Bool;
      n.b = v.boolean;
      break;
    case ScalarValue::Kind::Int:
      // Unsigned is tried first, then signed for negatives. An integer beyond both ranges, such as
      // 18446744073709551616 (2^64), is kept as a double, so two huge keys that round to the same
      // double count as equal.
      if (v.fits_u64()) {
        n.kind = FreeNode::Kind::PosInt;
        n.u = v.as_u64();
      } else if (v.negative && v.fits_i64()) {
        n.kind = FreeNode::Kind::NegInt;
        n.i = v.as_i64();
      } else {
        n.kind = FreeNode::Kind::Float;
        n.f = v.int_as_f64();
      }
      break;
    case ScalarValue::Kind::Float:
      n.kind = FreeNode::Kind::Float;
      n.f = v.number;
      break;
    case ScalarValue::Kind::Text:
      n.kind = FreeNode::Kind::Text;
      // The text is the event's own value; the resolved scalar serves here just to settle the
      // kind.
      n.text = e.value;
      break;
  }
  return n;
}

// A scalar key's identity for the repeat test, or empty for keys that are
// compared whole (collections, tagged values).
std::string scalar_key_id(const FreeNode& n) {
  // The leading letter keeps kinds apart in one set: integer 1 gives "u1", text "1" gives "s1".
  // Empty text still gives "s", so an empty id is left to mean a collection or a tagged value.
  switch (n.kind) {
    case FreeNode::Kind::Null: return "n";
    case FreeNode::Kind::Bool: return n.b ? "t" : "f";
    case FreeNode::Kind::PosInt: return "u" + std::to_string(n.u);
    case FreeNode::Kind::NegInt: return "i" + std::to_string(n.i);
    case FreeNode::Kind::Float: {
      if (n.f != n.f) return "dnan";
      // Zero and negative zero compare equal but differ in their bytes, so both are brought to 0.0
      // before the bytes become the id.
      const double v = n.f == 0.0 ? 0.0 : n.f;
      char buf[sizeof(double)];
      std::memcpy(buf, &v, sizeof v);
      return "d" + std::string(buf, sizeof buf);
    }
    case FreeNode::Kind::Text: return "s" + n.text;
    default: return {};
  }
}

// Turns the event stream into values by recursive descent. A reading method gets the first event
// of a node and must consume that node to its end, so that the next `pull` yields its sibling or
// the closing event. `path_` and `depth_` follow the descent; a throw leaves them as they are,
// since the walker is given up after a failure.
class Walker {
 public:
  explicit Walker(std::string_view text) : events_(text) {}

  YamlEvents& events() { return events_; }

  Ev pull() {
    Ev e;
    YamlEventError err;
    // The event reader's error text goes out as it stands, without the path that `fail` would put
    // in front.
    if (!events_.next(e, err)) throw Failure{std::move(err.text)};
    return e;
  }

  // A failure at `m` below the current path.
  [[noreturn]] void fail(const std::string& msg, Mark m) const {
    // Builds path, message, location, in that order. The path is read at the moment of the throw,
    // so callers decide what gets named by what they have pushed or popped before.
    std::string t = path_text();
    if (!t.empty()) t += ": ";
    throw Failure{t + msg + location_suffix(m)};
  }

  [[noreturn]] void fail_type(const Ev& e, std::string_view expected) const {
    fail("invalid type: " + found(e) + ", expected " + std::string(expected), e.mark);
  }

  // Names what was written, for the "invalid type" messages. Collections are named by their
  // opening event; a scalar is resolved first, so the message speaks of its resolved kind.
  static std::string found(const Ev& e) {
    if (e.kind == EK::SeqStart) return "sequence";
    if (e.kind == EK::MapStart) return "map";
    return found_text(resolve_scalar(e.value, e.plain), e.value);
  }

  void enter(const Ev& e) {
    // The test comes before the increment, so a refused level is not counted. This message carries
    // the location but no path.
    if (depth_ == kMaxDepth) throw Failure{"recursion limit exceeded" + location_suffix(e.mark)};
    ++depth_;
  }
  // Pairs with a successful `enter`. A missed call would use up a level for the rest of the
  // document and make later, shallow content hit the limit.
  void leave() { --depth_; }

  // Keeps a view, not a copy, so `k` must outlive the segment. Callers pass spec names or
  // literals; a free mapping's key goes into `owned` instead.
  void push_key(std::string_view k) { path_.push_back(Seg{k, 0, false, {}, false}); }
  void push_index(size_t i) { path_.push_back(Seg{{}, i, true, {}, false}); }
  void pop() { path_.pop_back(); }

  // Consumes the rest of a node whose first event is `e`.
  void skip(const Ev& e) {
    if (e.kind != EK::SeqStart && e.kind != EK::MapStart) return;
    // Counts open collections instead of recursing, so skipped content uses no stack and does not
    // touch `depth_`. For `[a, [b]]` the count runs 1, 2, 1, 0 and the loop stops on the outer end
    // event.
    uint64_t open = 1;
    while (open != 0) {
      const Ev x = pull();
      if (x.kind == EK::SeqStart || x.kind == EK::MapStart) ++open;
      if (x.kind == EK::SeqEnd || x.kind == EK::MapEnd) --open;
    }
  }

  // ---- scalars ----

  static bool is_null(const Ev& e) {
    // Looks at the value alone and ignores a tag; `free` tests the tag itself for that reason.
    return e.kind == EK::Scalar && resolve_scalar(e.value, e.plain).kind == ScalarValue::Kind::Null;
  }

  double number(const Ev& e) {
    if (e.kind == EK::Scalar) {
      const ScalarValue v = resolve_scalar(e.value, e.plain);
      if (v.kind == ScalarValue::Kind::Float) return v.number;
      // A number is decimal; 0x, 0o and 0b forms are integers only (ids and
      // counts), and the refusal says so rather than blaming the type.
      if (v.kind == ScalarValue::Kind::Int && !v.based) return v.int_as_f64();
      if (v.kind == ScalarValue::Kind::Int)
        fail("invalid value: " + found(e) + " written as `" + e.value +
                 "`, expected f64: a real number is written in decimal (0x, 0o and 0b forms are read for integer ids "
                 "and counts only)",
             e.mark);
    }
    fail_type(e, "f64");
  }

  int64_t integer(const Ev& e) {
    if (e.kind == EK::Scalar) {
      const ScalarValue v = resolve_scalar(e.value, e.plain);
      // A scalar that resolves to Float is refused even when its value is whole, and an integer
      // outside the signed 64-bit range gets the same type failure.
      if (v.kind == ScalarValue::Kind::Int && v.fits_i64()) return v.as_i64();
    }
    fail_type(e, "i64");
  }

  uint64_t count(const Ev& e) {
    if (e.kind == EK::Scalar) {
      const ScalarValue v = resolve_scalar(e.value, e.plain);
      // A negative integer does not fit the unsigned range and so ends in the type failure.
      if (v.kind == ScalarValue::Kind::Int && v.fits_u64()) return v.as_u64();
    }
    fail_type(e, "usize");
  }

  std::string text(const Ev& e) {
    // Takes the scalar as written without resolving it, so a plain `12` or `true` is accepted
    // where a string is wanted.
    if (e.kind == EK::Scalar) return e.value;
    fail_type(e, "a string");
  }

  std::optional<double> opt_number(const Ev& e) {
    if (is_null(e)) return std::nullopt;
    return number(e);
  }
  std::optional<int64_t> opt_integer(const Ev& e) {
    if (is_null(e)) return std::nullopt;
    return integer(e);
  }
  std::optional<uint64_t> opt_count(const Ev& e) {
    if (is_null(e)) return std::nullopt;
    return count(e);
  }
  std::optional<std::string> opt_text(const Ev& e) {
    // Null has to be tested before `text`, which would accept any scalar and return the null word
    // as a string.
    if (is_null(e)) return std::nullopt;
    return text(e);
  }

  // ---- lists ----

  // Items of a sequence (an empty value is the empty list).
  template <class F>
  void seq(const Ev& e, std::string_view expected, F&& item) {
    // Returns without calling `item` at all, so the caller's list stays as it was before the call.
    if (e.is_empty_plain()) return;
    if (e.kind != EK::SeqStart) fail_type(e, expected);
    enter(e);
    for (size_t i = 0;; ++i) {
      const Ev x = pull();
      if (x.kind == EK::SeqEnd) break;
      push_index(i);
      // `item` must consume the whole node that `x` opens. If it stopped early, the next `pull`
      // would take inner content for the next item, or an inner end event for the end of this
      // list.
      item(x);
      pop();
    }
    leave();
  }

  std::vector<double> numbers(const Ev& e) {
    std::vector<double> out;
    seq(e, "a sequence", [&](const Ev& x) { out.push_back(number(x)); });
    return out;
  }

  std::vector<std::string> texts(const Ev& e) {
    std::vector<std::string> out;
    seq(e, "a sequence", [&](const Ev& x) { out.push_back(text(x)); });
    return out;
  }

  // Exactly N numbers; an empty value is a list of none.
  template <size_t N>
  std::array<double, N> fixed(const Ev& e) {
    // Built up front because the empty, wrong-type and too-short failures share it.
    const std::string expected = vlx_text::format("an array of length {}", N);
    std::array<double, N> out{};
    if (e.is_empty_plain()) fail(vlx_text::format("invalid length 0, expected {}", expected), e.mark);
    if (e.kind != EK::SeqStart) fail_type(e, expected);
    enter(e);
    size_t k = 0;
    for (;; ++k) {
      const Ev x = pull();
      if (x.kind == EK::SeqEnd) break;
      if (k < N) {
        push_index(k);
        out[k] = number(x);
        pop();
      } else {
        // Surplus items are passed over but still counted, so the failure can give the true
        // length. With N = 3 and five items, `k` ends at 5; the last two are not checked for being
        // numbers.
        skip(x);
      }
    }
    leave();
    // Length is judged after the loop, when the item index has been popped, so the path names the
    // list itself. For N = 3, two items give "invalid length 2, expected an array of length 3".
    if (k < N) fail(vlx_text::format("invalid length {}, expected {}", k, expected), e.mark);
    if (k > N) fail(vlx_text::format("invalid length {}, expected sequence of {} elements", k, N), e.mark);
    return out;
  }

  template <size_t N>
  std::optional<std::array<double, N>> opt_fixed(const Ev& e) {
    // Null means not given; without this test an empty value would reach `fixed` and fail as
    // length 0.
    if (is_null(e)) return std::nullopt;
    return fixed<N>(e);
  }

  // ---- records ----

  // Walks a record's keys; `on_key(k, value)` reads the value of key k.
  template <class F>
  void record(const Ev& e, const RecordSpec& spec, F&& on_key) {
    const std::string expected = "struct " + std::string(spec.name);
    const size_t n = spec.keys.size();
    // One flag for each key position, so a spec may hold at most 64 keys. The largest record read
    // here, `LoadDto`, has cases up to 33 and a default after them.
    bool seen[64] = {};
    // An empty value reads as a record with no keys: it passes when the spec requires none, and
    // otherwise fails on the first required one.
    if (e.is_empty_plain()) {
      check_required(spec, seen, e.mark);
      return;
    }
    if (e.kind != EK::MapStart) fail_type(e, expected);
    enter(e);
    for (;;) {
      const Ev key = pull();
      if (key.kind == EK::MapEnd) break;
      if (key.kind != EK::Scalar) fail("invalid type: " + found(key) + ", expected field identifier", key.mark);
      // `k` is the key's position in the spec. The `case` numbers in the readers below are these
      // positions, so reordering a spec's keys means renumbering its reader.
      size_t k = 0;
      while (k < n && spec.keys[k].name != key.value) ++k;
      if (k == n) fail(unknown_field(spec, key.value), key.mark);
      // Points at the start of the record, unlike the unknown-key failure above, which points at
      // the key.
      if (seen[k]) fail("duplicate field `" + key.value + "`", e.mark);
      seen[k] = true;
      push_key(spec.keys[k].name);
      const Ev value = pull();
      // `on_key` must consume the whole value, or the loop would take part of it for the next key.
      on_key(k, value);
      pop();
    }
    leave();
    // Checked after the last key, since keys may come in any order, and after the pops, so the
    // path names the record and not one of its fields.
    check_required(spec, seen, e.mark);
  }

  // ---- free values ----

  // Reads any content; only the keys of its mappings are kept (to find a
  // repeated key), and the whole node when `keep` is set.
  FreeNode free_node(const Ev& e, bool keep) {
    FreeNode n;
    if (e.kind == EK::Scalar) {
      // The returned node is left Null without resolving the scalar. That is enough for `free`,
      // which looks at the event and `entries`.
      if (!keep) return n;
      n = free_scalar(e);
    } else if (e.kind == EK::SeqStart) {
      enter(e);
      n.kind = FreeNode::Kind::Seq;
      for (size_t i = 0;; ++i) {
        const Ev x = pull();
        if (x.kind == EK::SeqEnd) break;
        push_index(i);
        FreeNode item = free_node(x, keep);
        ++n.entries;
        if (keep) n.items.push_back(std::move(item));
        pop();
      }
      leave();
    } else {
      enter(e);
      n.kind = FreeNode::Kind::Map;
      std::unordered_set<std::string> scalar_keys;
      std::vector<FreeNode> whole_keys;
      for (;;) {
        const Ev k = pull();
        if (k.kind == EK::MapEnd) break;
        // Keys are kept whole even when `keep` is off, because a collection used as a key must be
        // compared by its content.
        FreeNode key = free_node(k, true);
        const std::string id = scalar_key_id(key);
        // Scalars go through the hash set, where a failed insert is the repeat. Collections and
        // tagged keys have no id and are compared one by one with those seen before.
        const bool repeated = id.empty() ? std::find(whole_keys.begin(), whole_keys.end(), key) != whole_keys.end()
                                         : !scalar_keys.insert(id).second;
        // Raised before the value is read or the key is pushed, so the path and the mark are those
        // of the mapping.
        if (repeated) fail(key.duplicate_text(), e.mark);
        if (id.empty()) whole_keys.push_back(key);
        // The segment owns its text, unlike those from `push_key`. A key that is not a scalar
        // shows as "?" in the path.
        path_.push_back(Seg{{}, 0, false, k.kind == EK::Scalar ? k.value : std::string("?"), true});
        const Ev v = pull();
        FreeNode value = free_node(v, keep);
        pop();
        ++n.entries;
        if (keep) {
          n.items.push_back(std::move(key));
          n.items.push_back(std::move(value));
        }
      }
      leave();
    }
    // The tag wraps the finished node as its single item, so the same value under another tag, or
    // under none, is a different key. With `keep` off the tag is dropped here and `free` looks at
    // the event instead.
    if (!e.tag.empty() && keep) {
      FreeNode t;
      t.kind = FreeNode::Kind::Tagged;
      t.text = e.tag;
      t.items.push_back(std::move(n));
      return t;
    }
    return n;
  }

  // An optional free value: not given when null, else its shape.
  std::optional<FreeShape> free(const Ev& e) {
    if (is_null(e) && e.tag.empty()) return std::nullopt;
    // The content is walked to its end though just its shape is returned: the stream has to move
    // past it, and a repeated key inside must still fail.
    const FreeNode n = free_node(e, false);
    // `[]` and `{}` have no entries and no tag and keep their own shapes below. `[1]` counts one
    // entry and is Other; a plain `5` counts none and falls through to Other at the end.
    if (!e.tag.empty() || n.entries != 0) return FreeShape::Other;
    if (e.kind == EK::SeqStart) return FreeShape::EmptySequence;
    if (e.kind == EK::MapStart) return FreeShape::EmptyMapping;
    return FreeShape::Other;
  }

 private:
  struct Seg {
    std::string_view key;  // a record key (static text)
    size_t index = 0;
    bool is_index = false;
    std::string owned;     // a free mapping's key
    bool is_owned = false;
  };

  std::string path_text() const {
    std::string t;
    for (const Seg& s : path_) {
      // An index attaches straight to what precedes it and a key takes a dot unless it comes
      // first: `loads`, 2, `fy` gives `loads[2].fy`.
      if (s.is_index) {
        t += "[" + std::to_string(s.index) + "]";
      } else {
        if (!t.empty()) t += ".";
        if (s.is_owned) t += s.owned;
        else t += s.key;
      }
    }
    return t;
  }

  static std::string unknown_field(const RecordSpec& spec, const std::string& key) {
    std::string t = "unknown field `" + key + "`, expected one of ";
    for (size_t k = 0; k < spec.keys.size(); ++k) {
      if (k) t += ", ";
      t += "`" + std::string(spec.keys[k].name) + "`";
    }
    return t;
  }

  void check_required(const RecordSpec& spec, const bool* seen, Mark m) const {
    // Goes through the keys in declared order, so of several missing fields the first declared is
    // the one named.
    for (size_t k = 0; k < spec.keys.size(); ++k)
      if (spec.keys[k].required && !seen[k]) fail("missing field `" + std::string(spec.keys[k].name) + "`", m);
  }

  YamlEvents events_;
  std::vector<Seg> path_;
  uint32_t depth_ = 0;
};

// `name` must be one that `find_record_spec` knows, as the result is dereferenced at once. The
// readers pass fixed names.
const RecordSpec& spec(std::string_view name) { return *find_record_spec(name); }

// ---- the records ----------------------------------------------------------

PropsDto read_props(Walker& w, const Ev& e) {
  // Indexed directly by key position, so it must list the members in the spec's order and cover
  // all its keys: position 0 is `sx`, position 7 is `vy`. A key added to the spec needs its member
  // added here.
  static constexpr std::optional<double> PropsDto::*kFields[] = {
      &PropsDto::sx, &PropsDto::sy,   &PropsDto::sz, &PropsDto::ix, &PropsDto::iy, &PropsDto::iz,   &PropsDto::ipol,
      &PropsDto::vy, &PropsDto::wy,   &PropsDto::vz, &PropsDto::wz, &PropsDto::exty, &PropsDto::extz};
  PropsDto p;
  w.record(e, spec("PropsDto"), [&](size_t k, const Ev& v) { p.*kFields[k] = w.opt_number(v); });
  return p;
}

std::optional<PropsDto> read_opt_props(Walker& w, const Ev& e) {
  // Null means no properties at all, whereas an empty mapping yields a `PropsDto` in which nothing
  // was set.
  if (Walker::is_null(e)) return std::nullopt;
  return read_props(w, e);
}

// Reads by key position, like the readers after it. `default` takes the last key of the spec, so a
// key appended there would land in `alpha_temp` until it gets its own case.
MaterialDto read_material(Walker& w, const Ev& e) {
  MaterialDto m;
  w.record(e, spec("MaterialDto"), [&](size_t k, const Ev& v) {
    switch (k) {
      case 0: m.id = w.integer(v); break;
      case 1: m.name = w.opt_text(v); break;
      case 2: m.E = w.number(v); break;
      case 3: m.nu = w.number(v); break;
      case 4: m.rho = w.opt_number(v); break;
      case 5: m.g_dyn = w.number(v); break;
      default: m.alpha_temp = w.opt_number(v); break;
    }
  });
  return m;
}

SectionDto read_section(Walker& w, const Ev& e) {
  SectionDto s;
  w.record(e, spec("SectionDto"), [&](size_t k, const Ev& v) {
    switch (k) {
      case 0: s.id = w.integer(v); break;
      case 1: s.name = w.opt_text(v); break;
      case 2: s.kind = w.text(v); break;
      case 3: s.props = read_opt_props(w, v); break;
      case 4: s.props_or = read_opt_props(w, v); break;
      case 5: s.props_mi = read_opt_props(w, v); break;
      case 6: s.props_ex = read_opt_props(w, v); break;
      default: s.axis = w.opt_text(v); break;
    }
  });
  return s;
}

NodeDto read_node(Walker& w, const Ev& e) {
  NodeDto n;
  w.record(e, spec("NodeDto"), [&](size_t k, const Ev& v) {
    switch (k) {
      case 0: n.id = w.integer(v); break;
      case 1: n.x = w.number(v); break;
      case 2: n.y = w.number(v); break;
      default: n.z = w.number(v); break;
    }
  });
  return n;
}

BarDto read_bar(Walker& w, const Ev& e) {
  BarDto b;
  w.record(e, spec("BarDto"), [&](size_t k, const Ev& v) {
    switch (k) {
      case 0: b.id = w.integer(v); break;
      case 1: b.n1 = w.integer(v); break;
      case 2: b.n2 = w.integer(v); break;
      case 3: b.section = w.integer(v); break;
      case 4: b.material = w.integer(v); break;
      case 5: b.beta = w.number(v); break;
      case 6: b.releases = w.texts(v); break;
      case 7: b.ecc_or = w.opt_fixed<3>(v); break;
      case 8: b.ecc_ex = w.opt_fixed<3>(v); break;
      case 9: b.soil = w.opt_fixed<4>(v); break;
      default:
        // Cleared so that the list read replaces whatever the DTO starts with. Each zone is
        // exactly five numbers, and a wrong count fails under that zone's index.
        b.soil_zones.clear();
        w.seq(v, "a sequence", [&](const Ev& x) { b.soil_zones.push_back(w.fixed<5>(x)); });
        break;
    }
  });
  return b;
}

std::optional<std::vector<double>> opt_numbers(Walker& w, const Ev& e) {
  // Tested before `numbers`, which would turn an empty value into an empty list, so that not given
  // and given but empty stay apart.
  if (Walker::is_null(e)) return std::nullopt;
  return w.numbers(e);
}

SupportDto read_support(Walker& w, const Ev& e) {
  SupportDto s;
  w.record(e, spec("SupportDto"), [&](size_t k, const Ev& v) {
    switch (k) {
      case 0: s.node = w.integer(v); break;
      case 1: s.fixed = w.texts(v); break;
      case 2: s.elastic_diag = opt_numbers(w, v); break;
      case 3: s.elastic_full = opt_numbers(w, v); break;
      default: s.rot_alpha = w.opt_number(v); break;
    }
  });
  return s;
}

CableElementDto read_cable(Walker& w, const Ev& e) {
  CableElementDto c;
  w.record(e, spec("CableElementDto"), [&](size_t k, const Ev& v) {
    switch (k) {
      case 0: c.id = w.integer(v); break;
      case 1: c.n1 = w.integer(v); break;
      case 2: c.n2 = w.integer(v); break;
      case 3: c.l0 = w.number(v); break;
      case 4: c.ea = w.number(v); break;
      default: c.w = w.number(v); break;
    }
  });
  return c;
}

// A load record with where each of its keys was written, for the check of
// its keys against its kind once the case's id is known.
struct LoadRead {
  LoadDto dto;
  Mark mark;                                      // the record
  std::vector<std::pair<size_t, Mark>> keys;      // the keys written, in the record's order
};

LoadRead read_load(Walker& w, const Ev& e) {
  LoadRead r;
  r.mark = e.mark;
  LoadDto& l = r.dto;
  w.record(e, spec("LoadDto"), [&](size_t k, const Ev& v) {
    // Noted before the value is read, with the value's mark, so a complaint about a foreign key
    // points at its value. The position is the one `check_load_keys` looks up in the spec.
    r.keys.emplace_back(k, v.mark);
    switch (k) {
      case 0: l.type = w.text(v); break;
      case 1: l.node = w.opt_integer(v); break;
      case 2: l.bar = w.opt_integer(v); break;
      case 3: l.fx = w.number(v); break;
      case 4: l.fy = w.number(v); break;
      case 5: l.fz = w.number(v); break;
      case 6: l.mx = w.number(v); break;
      case 7: l.my = w.number(v); break;
      case 8: l.mz = w.number(v); break;
      case 9: l.frame = w.text(v); break;
      case 10: l.dx = w.opt_number(v); break;
      case 11: l.dy = w.opt_number(v); break;
      case 12: l.dz = w.opt_number(v); break;
      case 13: l.rx = w.opt_number(v); break;
      case 14: l.ry = w.opt_number(v); break;
      case 15: l.rz = w.opt_number(v); break;
      case 16: l.dt = w.number(v); break;
      // Any of `gy`, `gz` and `gx` raises the flag, even when written as 0, so a written zero can
      // be told from a component left at its default.
      case 17: l.gy = w.number(v), l.gravity_given = true; break;
      case 18: l.gz = w.number(v), l.gravity_given = true; break;
      case 19: l.gx = w.number(v), l.gravity_given = true; break;
      case 20: l.at = w.number(v); break;
      case 21: l.w1 = w.opt_fixed<3>(v); break;
      case 22: l.w2 = w.opt_fixed<3>(v); break;
      case 23: l.wmid = w.opt_fixed<3>(v); break;
      case 24: l.eps_x = w.number(v); break;
      case 25: l.kappa_x = w.number(v); break;
      case 26: l.kappa_y = w.number(v); break;
      case 27: l.kappa_z = w.number(v); break;
      case 28: l.x1 = w.number(v); break;
      case 29: l.x2 = w.number(v); break;
      case 30: l.e1 = w.opt_fixed<4>(v); break;
      case 31: l.e2 = w.opt_fixed<4>(v); break;
      case 32: l.jump = w.opt_fixed<4>(v); break;
      case 33: l.vy = w.number(v); break;
      default: l.vz = w.number(v); break;
    }
  });
  return r;
}

// `type` is put in front by hand, matching `check_load_keys`, which accepts position 0 for all
// kinds without looking it up in the kind's list.
std::string key_list(std::span<const std::string_view> keys) {
  std::string t = "`type`";
  for (std::string_view k : keys) t += ", `" + std::string(k) + "`";
  return t;
}

// A load record's keys against its kind: a key the kind does not read would
// be dropped without a word (an `fy` on a linear load, a `bar` on self
// weight), and a key it needs would take a default no one chose (`at` = 0
// puts a concentrated load on the support).  An unknown type word is left to
// the lowering, which names it.
void check_load_keys(Walker& w, int64_t case_id, size_t j, const LoadRead& r) {
  const LoadKindSpec* kind = find_load_kind(r.dto.type);
  if (!kind) return;
  const std::span<const KeySpec> keys = spec("LoadDto").keys;
  // Messages use the kind's first word, whichever of its words the deck used.
  const std::string word(kind->words[0]);
  // Counts loads from 1, while the path counts from 0: the first load is `loads[0]` in the path
  // and "load 1" in the text.
  const std::string where = vlx_text::format("load case {}, load {}", case_id, static_cast<uint64_t>(j + 1));
  // The first foreign key in declared order, as the reader lists keys.
  std::optional<std::pair<size_t, Mark>> foreign;
  // Keys come in written order, so the lowest position is kept: foreign keys written as 4, then 2,
  // end with 2 being reported. Position 0, `type`, is exempt.
  for (const auto& [k, mark] : r.keys)
    if (k > 0 && std::find(kind->keys.begin(), kind->keys.end(), keys[k].name) == kind->keys.end() &&
        (!foreign || k < foreign->first))
      foreign.emplace(k, mark);
  if (foreign) {
    const std::string_view name = keys[foreign->first].name;
    // `read_load_case` has already left the `loads` key by now, so its path is put back by hand.
    // Nothing is popped, since `fail` throws.
    w.push_key("loads");
    w.push_index(j);
    w.push_key(name);
    w.fail(vlx_text::format("`{}` is not a key of a load of type `{}` ({}; its keys are {})", name, word, where,
                            key_list(kind->keys)),
           foreign->second);
  }
  for (std::string_view need : kind->required) {
    // Being written is what counts, not the value: `at: 0` satisfies the requirement, while
    // leaving `at` out does not.
    const bool given =
        std::any_of(r.keys.begin(), r.keys.end(), [&](const auto& key) { return keys[key.first].name == need; });
    if (given) continue;
    w.push_key("loads");
    w.push_index(j);
    w.fail(vlx_text::format("missing field `{}` for a load of type `{}` ({})", need, word, where), r.mark);
  }
}

LoadCaseDto read_load_case(Walker& w, const Ev& e) {
  LoadCaseDto c;
  // Loads wait here until the whole case is read, because `id` may be written after `loads` and
  // the key check names the case by its id.
  std::vector<LoadRead> loads;
  w.record(e, spec("LoadCaseDto"), [&](size_t k, const Ev& v) {
    switch (k) {
      case 0: c.id = w.integer(v); break;
      case 1: c.name = w.opt_text(v); break;
      default:
        loads.clear();
        w.seq(v, "a sequence", [&](const Ev& x) { loads.push_back(read_load(w, x)); });
        break;
    }
  });
  c.loads.reserve(loads.size());
  for (size_t j = 0; j < loads.size(); ++j) {
    // Checked before the DTO is moved out, as the check reads its `type`. A value that cannot be
    // read has already failed by now, so such failures come before any about keys and kinds.
    check_load_keys(w, c.id, j, loads[j]);
    c.loads.push_back(std::move(loads[j].dto));
  }
  return c;
}

StudySectionDto read_study(Walker& w, const Ev& e) {
  StudySectionDto s;
  w.record(e, spec("StudySectionDto"), [&](size_t k, const Ev& v) {
    switch (k) {
      case 0: s.bar = w.integer(v); break;
      case 1: s.name = w.opt_text(v); break;
      case 2: s.divisions = w.opt_count(v); break;
      case 3: s.rel = opt_numbers(w, v); break;
      default: s.abs = opt_numbers(w, v); break;
    }
  });
  return s;
}

// Fills `out` from a sequence of records, replacing what it held. `read` has the shape of the
// readers above and must consume the record whose first event it gets.
template <class T, class F>
void read_list(Walker& w, const Ev& e, std::vector<T>& out, F read) {
  out.clear();
  w.seq(e, "a sequence", [&](const Ev& x) { out.push_back(read(w, x)); });
}

ModelDto read_model(Walker& w, const Ev& e) {
  ModelDto m;
  w.record(e, model_record_spec(), [&](size_t k, const Ev& v) {
    switch (k) {
      case 0: m.option = w.text(v); break;
      // Units, combinations and envelopes are not interpreted; what remains of them in the model
      // is whether they were given and their shape.
      case 1: m.units = w.free(v); break;
      case 2: read_list(w, v, m.materials, read_material); break;
      case 3: read_list(w, v, m.sections, read_section); break;
      case 4: read_list(w, v, m.nodes, read_node); break;
      case 5: read_list(w, v, m.bars, read_bar); break;
      case 6: read_list(w, v, m.supports, read_support); break;
      case 7: read_list(w, v, m.cable_elements, read_cable); break;
      case 8: read_list(w, v, m.load_cases, read_load_case); break;
      case 9: read_list(w, v, m.study, read_study); break;
      case 10: m.combinations = w.free(v); break;
      default: m.envelopes = w.free(v); break;
    }
  });
  return m;
}

}  // namespace

vlx_base::Result<ModelDto, IoError> ModelDto::deserialize(std::string_view text) {
  try {
    Walker w(text);
    YamlEventError err;
    // A false return has two meanings. With an error text, the stream failed; with none, there was
    // no document to read, which is reported as the missing `option` at the end of the text.
    if (!w.events().open_document(err)) {
      if (!err.text.empty()) return vlx_base::Err{IoError::yaml(std::move(err.text))};
      return vlx_base::Err{IoError::yaml("missing field `option`" + location_suffix(w.events().end_mark()))};
    }
    const Ev root = w.pull();
    ModelDto m = read_model(w, root);
    // Runs after the model is complete, so an error in the records is reported ahead of one in
    // what follows the document's root.
    if (!w.events().finish(err)) return vlx_base::Err{IoError::yaml(std::move(err.text))};
    return m;
  } catch (Failure& f) {
    // Caught by non-const reference so the message can be moved out rather than copied.
    return vlx_base::Err{IoError::yaml(std::move(f.text))};
  }
}

}  // namespace vlx_io
