// The snapshot reader: the JSON stage reads the whole text into file records
// (enumerations still as words), then the check stage tests the version, the
// orders and the words in a fixed order and lowers the records.
#include <algorithm>
#include <array>
#include <memory>

#include "base/xxh64.hpp"
#include "io/json_records.hpp"
#include "io/snapshot_json.hpp"
#include "io/snapshot_words.hpp"
#include "model/force_flow.hpp"
#include "text/format.hpp"

namespace vlx_io {

using vlx_base::Err;
using vlx_base::Unit;
namespace ph = vlx_analysis::phasing;
namespace ps = vlx_model::prestress;
using vlx_analysis::statics::BarForces;
using vlx_analysis::statics::CaseResult;

namespace {

// The state and law stay words until lower_tendon turns them into enumerators, so an unknown word
// is reported by the check stage and not as a JSON error. Values whose keys may be missing keep
// the defaults set here.
struct BondDto {
  std::string state, law;
  double lg1 = 0.0, alpha = 0.0, l_bt = 0.0;
  bool origin_transfer = false;
  double origin_offset = 0.0;
  bool extremity_transfer = false;
  double extremity_offset = 0.0;
};

struct LossesDto {
  // read_losses fills this by field index and lower_tendon unpacks it by the same index, so the
  // order must agree in all three places.
  std::array<double, 8> head{};  // p0, mu, alpha, k, s, delta, ep, ap
  std::optional<std::string> relaxation;
  double sigma_pi = 0.0, fpk = 0.0;
  // A text without this key is read as a bonded tendon.
  bool bonded = true;
  std::optional<BondDto> pretension;
  std::optional<double> tendon_length;
};

// Serves live tendons and the last calls of open tendons and strands alike; lower_tendon makes a
// ph::LiveTendon of it in each case. Optional keys that are missing leave the defaults below.
struct TendonDto {
  ps::Tendon tendon;
  LossesDto losses;
  double t0 = 0.0;
  double manual_loss_credit = 0.0;
  std::vector<std::array<double, 2>> profile, tensioned;
  bool goes_on = false;
  std::optional<std::array<double, 2>> along;
};

// The end is kept as a word because the hinges are ordered by (bar, end), which can be tested only
// after the word is lowered.
struct HingeDto {
  int64_t bar = 0;
  std::string end;
  bool ry = false, rz = false, closed = false;
};

// Both words are lowered in check_and_lower, the mode before the rule, so a record with two
// unknown words is refused for its mode.
struct PlacementDto {
  int64_t node = 0;
  std::string mode, rule;
  std::array<double, 6> offset{};
  std::optional<int64_t> from;
};

// A support replaced during the run: its node, blocked set and, for a
// support turned about Z, its turn (the replacement keeps the bearing's axes).
struct OverrideDto {
  int64_t first = 0;  // node id
  std::array<bool, 6> blocked{};
  std::optional<double> rot_alpha;
};

// A tendon or strand drawn bar by bar that ends just before the save point:
// its last call, and how the calls ran (a tendon's direction; a strand's
// last joint and number of pieces).
struct OpenCallsDto {
  // One record for both kinds of open call: a tendon's read sets `direction` and leaves the joint
  // and pieces at their defaults, while a strand's read does the opposite.
  TendonDto call;
  double p0 = 0.0;
  int64_t direction = 0, last_joint = -1, pieces = 0;
  // A strand's first piece: its call, p0 and the node it shares with the
  // second (in `last_joint`).
  std::vector<OpenCallsDto> first;
};

// Fields that need no lowering are read straight into `s`; the others wait beside it in their file
// form until check_and_lower moves them over. Until that succeeds, `s` is not a usable snapshot.
struct SnapshotDto {
  uint32_t version = 0;
  // The single open tendon and the list are two forms of the same thing: check_and_lower refuses a
  // text with both and otherwise puts the single one into the list.
  std::optional<OpenCallsDto> open_tendon, open_strand;
  std::vector<OpenCallsDto> open_tendons;
  Provenance provenance;
  ph::PhasingSnapshot s;  // every field without words or checks
  std::vector<TendonDto> tendons;
  std::vector<HingeDto> hinges;
  std::vector<OverrideDto> overrides;
  // Optional so that a ledger that is missing or null can be told from one that was read with
  // empty lists; check_and_lower refuses the former.
  std::optional<CaseResult> ledger_g, ledger_po, ledger_dp;
  std::vector<PlacementDto> placements;
  // Absent when the text has no digest, and then the digest check is skipped.
  std::optional<uint64_t> digest;
};

using vlx_base::Result;

// Stores a read value through `out`, or passes the error on.
template <class T, class U>
JsonStatus put(Result<T, JsonError> v, U& out) {
  // On an error `out` keeps the value it had, which is how defaults survive a failed read. A good
  // value is moved, so texts are not copied.
  if (!v) return Err{std::move(v).error()};
  out = std::move(v).value();
  return Unit{};
}

// These wrappers give the value readers one shape, a status with the value stored through a
// reference, so that a switch case can return them directly.
JsonStatus f64(JsonReader& r, double& out) { return put(read_json_f64(r), out); }
JsonStatus i64(JsonReader& r, int64_t& out) { return put(read_json_i64(r), out); }
JsonStatus boolean(JsonReader& r, bool& out) { return put(read_json_bool(r), out); }
JsonStatus text(JsonReader& r, std::string& out) { return put(read_json_text(r), out); }

// True (and the null consumed) when the next value is null.
Result<bool, JsonError> null_next(JsonReader& r) {
  auto k = r.peek();
  if (!k) return Err{std::move(k).error()};
  // Nothing has been consumed in this case, so the caller goes on to read the value with its
  // ordinary reader.
  if (*k != JsonReader::Kind::Null) return false;
  if (auto s = r.read_null(); !s) return Err{std::move(s).error()};
  return true;
}

// N is deduced from the destination, so the count of numbers asked for follows the field's own
// type and needs no change here when that type changes.
template <size_t N>
JsonStatus numbers(JsonReader& r, std::array<double, N>& out) {
  return read_json_fixed<N>(r, [&](size_t k) { return f64(r, out[k]); });
}

// Clearing first makes the list hold what this array gives and nothing left from before. An empty
// array gives an empty list.
JsonStatus number_list(JsonReader& r, std::vector<double>& out) {
  out.clear();
  return read_json_list(r, [&]() { return f64(r, out.emplace_back()); });
}

JsonStatus i64_list(JsonReader& r, std::vector<int64_t>& out) {
  out.clear();
  return read_json_list(r, [&]() { return i64(r, out.emplace_back()); });
}

JsonStatus read_bar(JsonReader& r, BarForces& b) {
  // The positions here are the case numbers of the switch below. A text without `ea` leaves that
  // field at the value BarForces starts with.
  static constexpr std::array<JsonField, 10> kFields{{{"bar"},
                                                     {"length"},
                                                     {"f_local"},
                                                     {"d_local"},
                                                     {"eiy"},
                                                     {"eiz"},
                                                     {"gasy"},
                                                     {"gasz"},
                                                     {"span_load"},
                                                     {"ea", false, true}}};
  return read_json_record(r, "BarStateDto", kFields, [&](size_t k) -> JsonStatus {
    switch (k) {
      case 0: return i64(r, b.bar);
      case 1: return f64(r, b.length);
      case 2: return numbers(r, b.f_local);
      case 3: return numbers(r, b.d_local);
      case 4: return f64(r, b.eiy);
      case 5: return f64(r, b.eiz);
      case 6: return f64(r, b.gasy);
      case 7: return f64(r, b.gasz);
      case 9: return f64(r, b.ea);
      default:
        // Index 8, three rows of three numbers stored flat, row after row: row 1, column 2 of the
        // nested arrays goes to element 3 * 1 + 2 = 5.
        return read_json_fixed<3>(r, [&](size_t row) {
          return read_json_fixed<3>(r, [&](size_t col) { return f64(r, b.span_load[3 * row + col]); });
        });
    }
  });
}

// The record of a tendon force varying along its bar; its running
// integrals formed again.
JsonStatus read_flow(JsonReader& r, vlx_model::ForceFlow& f) {
  static constexpr std::array<JsonField, 8> kFields{{{"force"},
                                                    {"length"},
                                                    {"f_origin"},
                                                    {"f_extremity"},
                                                    {"e_origin"},
                                                    {"e_extremity"},
                                                    {"e_largest"},
                                                    {"pieces"}}};
  // "r", the couple of a force changing along the bar, is absent from a
  // snapshot written before it was kept: none is read.
  static constexpr std::array<JsonField, 5> kPieceFields{{{"lo"}, {"hi"}, {"f"}, {"m"}, {"r", false, true}}};
  auto read = read_json_record(r, "ForceFlowDto", kFields, [&](size_t k) -> JsonStatus {
    switch (k) {
      case 0: return f64(r, f.force);
      case 1: return f64(r, f.length);
      case 2: return f64(r, f.f_origin);
      case 3: return f64(r, f.f_extremity);
      case 4: return f64(r, f.e_origin);
      case 5: return f64(r, f.e_extremity);
      case 6: return f64(r, f.e_largest);
      default:
        // Pieces are appended without clearing, so the flow handed in must be a fresh one, as the
        // one made in read_span_action is.
        return read_json_list(r, [&]() -> JsonStatus {
          vlx_model::ForceFlow::Piece& pc = f.pieces.emplace_back();
          return read_json_record(r, "ForceFlowPieceDto", kPieceFields, [&](size_t j) -> JsonStatus {
            switch (j) {
              case 0: return f64(r, pc.lo);
              case 1: return f64(r, pc.hi);
              case 2: return numbers(r, pc.f);
              case 3: return numbers(r, pc.m);
              default: return numbers(r, pc.r);
            }
          });
        });
    }
  });
  if (!read) return read;
  // Pieces must lie within 0 to 1 and each must start exactly where the one before ends: [0, 0.4],
  // [0.4, 1] passes, while [0, 0.4], [0.5, 1] is refused because 0.5 differs from 0.4. Writing the
  // first test as a negated `<=` also refuses a NaN bound. Touching is tested by exact equality,
  // with no tolerance.
  for (size_t k = 0; k < f.pieces.size(); ++k) {
    const auto& pc = f.pieces[k];
    if (!(pc.lo <= pc.hi) || (k > 0 && pc.lo != f.pieces[k - 1].hi) || pc.lo < 0.0 || pc.hi > 1.0)
      return Err{JsonError{vlx_text::format("a force flow's piece [{}, {}] out of order along its bar", pc.lo, pc.hi),
                           r.pos()}};
  }
  // This comes last because it needs the complete list of pieces, by now known to be in order.
  f.settle();
  return Unit{};
}

JsonStatus read_span_action(JsonReader& r, vlx_analysis::statics::SpanAction& a) {
  // Whether a record may accompany the kind is not tested here but in read_span_bar, which sees
  // the action once all its keys are read.
  static constexpr std::array<JsonField, 5> kFields{{{"kind"}, {"lo"}, {"hi"}, {"c"}, {"flow", false, true}}};
  return read_json_record(r, "SpanActionDto", kFields, [&](size_t k) -> JsonStatus {
    switch (k) {
      case 0: {
        // The word is turned into its kind at once, unlike the words of tendons, hinges and
        // placements, so an unknown one is a JSON error that carries a position in the text. A new
        // kind needs a branch here and its word in the message.
        std::string word;
        if (auto t = text(r, word); !t) return t;
        using K = vlx_analysis::statics::SpanAction::Kind;
        if (word == "load") a.kind = K::Load;
        else if (word == "strain") a.kind = K::Strain;
        else if (word == "jump") a.kind = K::Jump;
        else if (word == "area") a.kind = K::Area;
        else if (word == "rigidity_strain") a.kind = K::RigidityStrain;
        else if (word == "shape_strain") a.kind = K::ShapeStrain;
        else if (word == "couple") a.kind = K::Couple;
        else if (word == "flow") a.kind = K::Flow;
        else if (word == "flow_strain") a.kind = K::FlowStrain;
        else if (word == "flow_rigidity_strain") a.kind = K::FlowRigidityStrain;
        else if (word == "shear_twist_strain") a.kind = K::ShearTwistStrain;
        else if (word == "shear_step_strain") a.kind = K::ShearStepStrain;
        else
          return Err{JsonError{
              vlx_text::format(
                  "unknown variant `{}`, expected one of `load`, `strain`, `jump`, `area`, `rigidity_strain`, "
                  "`shape_strain`, `couple`, `flow`, `flow_strain`, `flow_rigidity_strain`, `shear_twist_strain`, "
                  "`shear_step_strain`",
                  word),
              r.pos()}};
        return Unit{};
      }
      case 1: return f64(r, a.lo);
      case 2: return f64(r, a.hi);
      case 3: return numbers(r, a.c);
      default: {
        // The record is filled while it can still be changed and handed to the action after a
        // successful read; until then the action's pointer stays null.
        auto flow = std::make_shared<vlx_model::ForceFlow>();
        if (auto s = read_flow(r, *flow); !s) return s;
        a.flow = std::move(flow);
        return Unit{};
      }
    }
  });
}

// A bar's actions; its bar data is the model's, filled in on resume.
JsonStatus read_span_bar(JsonReader& r, vlx_analysis::statics::SpanBar& b) {
  static constexpr std::array<JsonField, 2> kFields{{{"bar"}, {"actions"}}};
  return read_json_record(r, "SpanBarDto", kFields, [&](size_t k) -> JsonStatus {
    if (k == 0) {
      int64_t bar = 0;
      if (auto v = i64(r, bar); !v) return v;
      // Negative ids all become the one largest index, which can name no bar of a list. The entry
      // is thus kept and not dropped, and a plain cast would have turned each negative id into a
      // different large index.
      b.bar = bar < 0 ? SIZE_MAX : static_cast<size_t>(bar);
      return Unit{};
    }
    // Each action is checked as soon as it is read, so the position in an error is the one just
    // after the faulty action.
    return read_json_list(r, [&]() -> JsonStatus {
      vlx_analysis::statics::SpanAction& a = b.actions.emplace_back();
      if (auto s = read_span_action(r, a); !s) return s;
      // A force flow carries its record, and no other action does.
      using K = vlx_analysis::statics::SpanAction::Kind;
      // Two truths are compared, whether the kind is one of the three flow kinds and whether a
      // record is there, and any difference is an error. A load with a record gives false against
      // true, a flow without one gives true against false.
      if ((a.kind == K::Flow || a.kind == K::FlowStrain || a.kind == K::FlowRigidityStrain) != (a.flow != nullptr))
        return Err{JsonError{"a force flow action without its record, or a record on another action", r.pos()}};
      // A couple acts at one of the bar's ends only.
      if (a.kind == vlx_analysis::statics::SpanAction::Kind::Couple && !(a.lo == a.hi && (a.lo == 0.0 || a.lo == 1.0)))
        return Err{JsonError{vlx_text::format("a couple on a bar at lo = {}, hi = {}: it acts at one of the bar's "
                                              "ends (0 or 1)", a.lo, a.hi),
                             r.pos()}};
      return Unit{};
    });
  });
}

// Used for the accumulated state, the labelled states and the three ledgers. After the JSON read
// it puts the index lists in order, so callers get `ends_only` ascending without repeats and one
// span entry per bar.
JsonStatus read_case(JsonReader& r, CaseResult& c) {
  static constexpr std::array<JsonField, 7> kFields{{{"case_id"},
                                                     {"u_full"},
                                                     {"reactions"},
                                                     {"bar_forces"},
                                                     {"non_superposable"},
                                                     {"ends_only", false, true},
                                                     {"span_actions", false, true}}};
  // Tells a missing `ends_only` from an empty one: missing marks all bars as known at their ends
  // alone, while an empty list marks none.
  bool listed = false;
  auto read = read_json_record(r, "CaseStateDto", kFields, [&](size_t k) -> JsonStatus {
    switch (k) {
      case 0: return i64(r, c.case_id);
      case 1: return number_list(r, c.u_full);
      case 2: return number_list(r, c.reactions);
      case 3:
        c.bar_forces.clear();
        return read_json_list(r, [&]() {
          // Read into a local and then copied into the list. After a failed read the partial bar
          // is added as well, but the error returned ends the whole read.
          BarForces b;
          auto read = read_bar(r, b);
          c.bar_forces.push_back(b);
          return read;
        });
      case 4: return boolean(r, c.non_superposable);
      case 6:
        c.spans.bars.clear();
        return read_json_list(r, [&]() { return read_span_bar(r, c.spans.bars.emplace_back()); });
      // Index 5, the ends-only list. The flag is set before the items are read, so an empty array
      // counts as listed.
      default:
        listed = true;
        c.ends_only.clear();
        return read_json_list(r, [&]() {
          int64_t b = 0;
          auto read = i64(r, b);
          // Negative entries are dropped without an error. Entries too large are dropped further
          // below, where the number of bars is known whatever the order of the keys.
          if (read && b >= 0) c.ends_only.push_back(static_cast<size_t>(b));
          return read;
        });
    }
  });
  if (!read) return read;
  // A file from before the list knows nothing between the bar ends.
  if (!listed) {
    // With three bar forces this gives 0, 1, 2: positions in `bar_forces`, not bar ids.
    c.ends_only.resize(c.bar_forces.size());
    for (size_t b = 0; b < c.ends_only.size(); ++b) c.ends_only[b] = b;
  } else {
    // std::unique removes equal neighbours only, so the sort must come first. With three bars, 2,
    // 0, 2, 7 becomes 0, 2, 2, 7, then 0, 2, 7, and the last step drops 7 as out of range.
    std::sort(c.ends_only.begin(), c.ends_only.end());
    c.ends_only.erase(std::unique(c.ends_only.begin(), c.ends_only.end()), c.ends_only.end());
    std::erase_if(c.ends_only, [&](size_t b) { return b >= c.bar_forces.size(); });
  }
  // One entry per bar, ascending.  An entry naming no bar of the list is
  // kept for the resume to refuse by name.
  std::stable_sort(c.spans.bars.begin(), c.spans.bars.end(),
                   [](const auto& a, const auto& b) { return a.bar < b.bar; });
  // `i` does not advance after a merge, because the erase moves the next entry into its place:
  // three entries for bar 4 are merged into the first one in two rounds at i = 1. The stable sort
  // before it keeps the merged actions in the order of the text.
  for (size_t i = 1; i < c.spans.bars.size();)
    if (c.spans.bars[i].bar == c.spans.bars[i - 1].bar) {
      auto& into = c.spans.bars[i - 1].actions;
      into.insert(into.end(), c.spans.bars[i].actions.begin(), c.spans.bars[i].actions.end());
      c.spans.bars.erase(c.spans.bars.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  return read;
}

// A null and a missing key end the same way, with an empty optional. Otherwise the case is built
// in place and read there.
JsonStatus read_optional_case(JsonReader& r, std::optional<CaseResult>& out) {
  auto is_null = null_next(r);
  if (!is_null) return Err{std::move(is_null).error()};
  if (*is_null) {
    out.reset();
    return Unit{};
  }
  return read_case(r, out.emplace());
}

JsonStatus read_bond(JsonReader& r, BondDto& b) {
  // `lg1`, `alpha` and the two offsets may be missing and then stay 0.0; the state, the law,
  // `l_bt` and the two transfer flags must be there.
  static constexpr std::array<JsonField, 9> kFields{{{"state"},
                                                     {"law"},
                                                     {"lg1", false, true},
                                                     {"alpha", false, true},
                                                     {"l_bt"},
                                                     {"origin_transfer"},
                                                     {"origin_offset", false, true},
                                                     {"extremity_transfer"},
                                                     {"extremity_offset", false, true}}};
  return read_json_record(r, "PretensionBondDto", kFields, [&](size_t k) -> JsonStatus {
    switch (k) {
      case 0: return text(r, b.state);
      case 1: return text(r, b.law);
      case 2: return f64(r, b.lg1);
      case 3: return f64(r, b.alpha);
      case 4: return f64(r, b.l_bt);
      case 5: return boolean(r, b.origin_transfer);
      case 6: return f64(r, b.origin_offset);
      case 7: return boolean(r, b.extremity_transfer);
      default: return f64(r, b.extremity_offset);
    }
  });
}

JsonStatus read_losses(JsonReader& r, LossesDto& l) {
  static constexpr std::array<JsonField, 14> kFields{{{"p0"},
                                                      {"mu"},
                                                      {"alpha"},
                                                      {"k"},
                                                      {"s"},
                                                      {"delta"},
                                                      {"ep"},
                                                      {"ap"},
                                                      {"relaxation", false, false},
                                                      {"sigma_pi"},
                                                      {"fpk"},
                                                      {"bonded", false, true},
                                                      {"pretension", false, true},
                                                      {"tendon_length", false, true}}};
  return read_json_record(r, "TendonLossesDto", kFields, [&](size_t k) -> JsonStatus {
    // The first eight fields share their index with `head`, so a key inserted among them would
    // shift the numbers into the wrong places.
    if (k < 8) return f64(r, l.head[k]);
    switch (k) {
      // A null means that no relaxation class was given. lower_tendon then leaves the field of its
      // result untouched instead of looking for a word.
      case 8: {
        auto is_null = null_next(r);
        if (!is_null) return Err{std::move(is_null).error()};
        if (*is_null) {
          l.relaxation.reset();
          return Unit{};
        }
        return text(r, l.relaxation.emplace());
      }
      case 9: return f64(r, l.sigma_pi);
      case 10: return f64(r, l.fpk);
      case 11: return boolean(r, l.bonded);
      case 13: return f64(r, l.tendon_length.emplace());
      // Index 12, the pretension bond, where null stands for a tendon without one.
      default: {
        auto is_null = null_next(r);
        if (!is_null) return Err{std::move(is_null).error()};
        if (*is_null) {
          l.pretension.reset();
          return Unit{};
        }
        return read_bond(r, l.pretension.emplace());
      }
    }
  });
}

JsonStatus read_tendon(JsonReader& r, TendonDto& t) {
  // The keys and the fields do not match by name throughout: `tensioned_profile` fills
  // `tensioned`, and `direction` fills the two fields `dir_y` and `dir_z`.
  static constexpr std::array<JsonField, 14> kFields{{{"bar"},
                                                     {"e_start"},
                                                     {"e_mid"},
                                                     {"e_end"},
                                                     {"force"},
                                                     {"losses"},
                                                     {"t0"},
                                                     {"manual_loss_credit", false, true},
                                                     {"profile", false, true},
                                                     {"tensioned_profile", false, true},
                                                     {"points", false, true},
                                                     {"direction", false, true},
                                                     {"goes_on", false, true},
                                                     {"along", false, true}}};
  return read_json_record(r, "LiveTendonDto", kFields, [&](size_t k) -> JsonStatus {
    switch (k) {
      case 0: return i64(r, t.tendon.bar);
      case 1: return f64(r, t.tendon.e_start);
      case 2: return f64(r, t.tendon.e_mid);
      case 3: return f64(r, t.tendon.e_end);
      case 4: return f64(r, t.tendon.force);
      case 5: return read_losses(r, t.losses);
      case 6: return f64(r, t.t0);
      case 7: return f64(r, t.manual_loss_credit);
      case 10:
        // Each point is an array of two numbers, stored in this order as the pair's first and
        // second.
        return read_json_list(r, [&]() -> JsonStatus {
          auto& point = t.tendon.points.emplace_back();
          return read_json_fixed<2>(r, [&](size_t i) { return f64(r, i == 0 ? point.first : point.second); });
        });
      case 11:
        return read_json_fixed<2>(r, [&](size_t i) { return f64(r, i == 0 ? t.tendon.dir_y : t.tendon.dir_z); });
      case 12: return boolean(r, t.goes_on);
      case 13: {
        // The optional is set before its two numbers are read, so its presence alone tells that
        // the key was in the text.
        auto& along = t.along.emplace();
        return read_json_fixed<2>(r, [&](size_t i) { return f64(r, along[i]); });
      }
      // Indices 8 and 9 have the same layout, a list of two-number knots; `k` chooses which of the
      // two lists receives them.
      default:
        return read_json_list(r, [&]() -> JsonStatus {
          auto& knot = (k == 8 ? t.profile : t.tensioned).emplace_back();
          return read_json_fixed<2>(r, [&](size_t i) { return f64(r, knot[i]); });
        });
    }
  });
}

JsonStatus read_hinge(JsonReader& r, HingeDto& h) {
  // All five keys are required here, although the list of hinges itself may be missing from the
  // snapshot.
  static constexpr std::array<JsonField, 5> kFields{{{"bar"}, {"end"}, {"ry"}, {"rz"}, {"closed"}}};
  return read_json_record(r, "PhaseHingeDto", kFields, [&](size_t k) -> JsonStatus {
    switch (k) {
      case 0: return i64(r, h.bar);
      case 1: return text(r, h.end);
      case 2: return boolean(r, h.ry);
      case 3: return boolean(r, h.rz);
      default: return boolean(r, h.closed);
    }
  });
}

JsonStatus read_override(JsonReader& r, OverrideDto& o) {
  static constexpr std::array<JsonField, 3> kFields{{{"node"}, {"blocked"}, {"rot_alpha", false, true}}};
  return read_json_record(r, "SupportOverrideDto", kFields, [&](size_t k) -> JsonStatus {
    if (k == 0) return i64(r, o.first);
    // The optional is set when the key is there, so a turn of 0.0 remains different from no turn
    // given.
    if (k == 2) return f64(r, o.rot_alpha.emplace());
    // Index 1, six flags in the order of the support's blocked set, which check_and_lower copies
    // as they stand.
    return read_json_fixed<6>(r, [&](size_t i) {
      bool b = false;
      auto s = boolean(r, b);
      o.blocked[i] = b;
      return s;
    });
  });
}

JsonStatus read_placement(JsonReader& r, PlacementDto& p) {
  static constexpr std::array<JsonField, 5> kFields{
      {{"node"}, {"mode"}, {"rule"}, {"offset"}, {"from", false, false}}};
  return read_json_record(r, "PlacementDto", kFields, [&](size_t k) -> JsonStatus {
    switch (k) {
      case 0: return i64(r, p.node);
      case 1: return text(r, p.mode);
      case 2: return text(r, p.rule);
      case 3: return numbers(r, p.offset);
      // Index 4, where a null leaves the placement without a source node.
      default: {
        auto is_null = null_next(r);
        if (!is_null) return Err{std::move(is_null).error()};
        if (*is_null) {
          p.from.reset();
          return Unit{};
        }
        return i64(r, p.from.emplace());
      }
    }
  });
}

// Reads a two-key record into a pair, with a reader for each half. The key names come from the
// caller, so the same code serves records whose second value is a section or a length field.
template <class A, class B, class FA, class FB>
JsonStatus read_pair(JsonReader& r, std::string_view name, const std::array<JsonField, 2>& fields,
                     std::pair<A, B>& out, FA&& first, FB&& second) {
  return read_json_record(r, name, fields,
                          [&](size_t k) -> JsonStatus { return k == 0 ? first(out.first) : second(out.second); });
}

// All six values are required. They need no lowering, so the stage is read straight into the
// snapshot's own list.
JsonStatus read_stage(JsonReader& r, ph::SectionStage& st) {
  static constexpr std::array<JsonField, 6> kFields{
      {{"bar"}, {"old_section"}, {"new_section"}, {"date"}, {"locked_f_local"}, {"locked_d_local"}}};
  return read_json_record(r, "SectionStageDto", kFields, [&](size_t k) -> JsonStatus {
    switch (k) {
      case 0: return i64(r, st.bar);
      case 1: return i64(r, st.old_section);
      case 2: return i64(r, st.new_section);
      case 3: return f64(r, st.date);
      case 4: return numbers(r, st.locked_f_local);
      default: return numbers(r, st.locked_d_local);
    }
  });
}

// The state goes through read_case, so it gets the same ordering and merging of its lists as the
// accumulated state.
JsonStatus read_etat(JsonReader& r, std::pair<std::string, CaseResult>& e) {
  static constexpr std::array<JsonField, 2> kFields{{{"label"}, {"state"}}};
  return read_json_record(r, "EtatDto", kFields,
                          [&](size_t k) -> JsonStatus { return k == 0 ? text(r, e.first) : read_case(r, e.second); });
}

// The item is added first and then read in place, so the reader given works on the element itself.
// The reference is good for that one read, since the next item may move the vector's storage.
template <class T, class F>
JsonStatus list_of(JsonReader& r, std::vector<T>& out, F&& read_item) {
  out.clear();
  return read_json_list(r, [&]() { return read_item(out.emplace_back()); });
}

// The direction is held as a 64-bit integer here and narrowed to int when the record is lowered.
JsonStatus read_open_tendon(JsonReader& r, OpenCallsDto& o) {
  static constexpr std::array<JsonField, 3> kFields{{{"tendon"}, {"p0"}, {"direction"}}};
  return read_json_record(r, "OpenTendonDto", kFields, [&](size_t k) -> JsonStatus {
    if (k == 0) return read_tendon(r, o.call);
    if (k == 1) return f64(r, o.p0);
    return i64(r, o.direction);
  });
}

JsonStatus read_strand_end(JsonReader& r, OpenCallsDto& o) {
  static constexpr std::array<JsonField, 3> kFields{{{"tendon"}, {"p0"}, {"joint"}}};
  return read_json_record(r, "StrandEndDto", kFields, [&](size_t k) -> JsonStatus {
    if (k == 0) return read_tendon(r, o.call);
    if (k == 1) return f64(r, o.p0);
    // The key is `joint`, but the value is stored in `last_joint`, from which check_and_lower
    // takes it for the strand's first end.
    return i64(r, o.last_joint);
  });
}

JsonStatus read_open_strand(JsonReader& r, OpenCallsDto& o) {
  static constexpr std::array<JsonField, 5> kFields{
      {{"tendon"}, {"p0"}, {"last_joint"}, {"pieces"}, {"first", false, true}}};
  return read_json_record(r, "OpenStrandDto", kFields, [&](size_t k) -> JsonStatus {
    if (k == 0) return read_tendon(r, o.call);
    if (k == 1) return f64(r, o.p0);
    if (k == 2) return i64(r, o.last_joint);
    if (k == 3) return i64(r, o.pieces);
    // Index 4. Without this key the vector stays empty, and the lowered strand gets no first end.
    o.first.clear();
    return read_strand_end(r, o.first.emplace_back());
  });
}

// Shared tables for the small records in read_top's lists. The id stands first in all three, which
// the readers there rely on when they take index 0 as the pair's first.
constexpr std::array<JsonField, 3> kClock{{{"bar"}, {"t0"}, {"age", false, true}}};
constexpr std::array<JsonField, 2> kRebind{{{"bar"}, {"section"}}};
constexpr std::array<JsonField, 2> kCable{{{"cable"}, {"l0"}}};

// The main table of the format: a key's position is its case number in the switch, and in the
// array form also its place in the text. A new key therefore goes after the existing ones, with
// its own case; the last index is handled by `default`.
JsonStatus read_top(JsonReader& r, SnapshotDto& d) {
  // The digest closes the object a writer writes; the array form, a text no
  // writer makes, has the 24 values of the record before the open calls.
  static constexpr std::array<JsonField, 28> kFields{{{"schema_version"},
                                                      {"provenance"},
                                                      {"label"},
                                                      {"model_fingerprint"},
                                                      {"concrete_fingerprint"},
                                                      {"t0_start"},
                                                      {"date"},
                                                      {"shr_prev"},
                                                      {"active_bars"},
                                                      {"active_supports"},
                                                      {"bar_t0"},
                                                      {"live_tendons"},
                                                      {"hinges", false, true},
                                                      {"acc"},
                                                      {"etats"},
                                                      {"support_overrides", false, true},
                                                      {"ledger_g", false, true},
                                                      {"ledger_po", false, true},
                                                      {"ledger_dp", false, true},
                                                      {"ledger_invalidated_by", false, true},
                                                      {"placements", false, true},
                                                      {"section_overrides", false, true},
                                                      {"section_stages", false, true},
                                                      {"active_cables", false, true},
                                                      {"open_tendon", false, true},
                                                      {"open_strand", false, true},
                                                      {"open_tendons", false, true},
                                                      {"digest", false, true}}};
  ph::PhasingSnapshot& s = d.s;
  // Both helpers read an id first; they differ in the second value, an integer for section
  // overrides and a floating-point number for cables.
  auto id_pair = [&](std::pair<int64_t, int64_t>& p, std::string_view name, const std::array<JsonField, 2>& f) {
    return read_pair(r, name, f, p, [&](int64_t& a) { return i64(r, a); }, [&](int64_t& b) { return i64(r, b); });
  };
  auto id_number = [&](std::pair<int64_t, double>& p, std::string_view name, const std::array<JsonField, 2>& f) {
    return read_pair(r, name, f, p, [&](int64_t& a) { return i64(r, a); }, [&](double& b) { return f64(r, b); });
  };
  // Looking at the kind consumes nothing, so the record reader still starts at the opening of the
  // same value.
  auto kind = r.peek();
  if (!kind) return Err{std::move(kind).error()};
  // The first 24 entries run from `schema_version` to `active_cables`, so a text in array form has
  // no place for the open calls or the digest.
  const std::span<const JsonField> fields(kFields.data(), *kind == JsonReader::Kind::Array ? 24 : kFields.size());
  return read_json_record(r, "PhasingSnapshotDto", fields, [&](size_t k) -> JsonStatus {
    switch (k) {
      // Stored here and tested in check_and_lower, so a text that is malformed as well as of
      // another version gets the JSON error.
      case 0: return put(read_json_u32(r), d.version);
      case 1: return put(read_provenance(r), d.provenance);
      case 2: return text(r, s.label);
      case 3: return put(read_json_u64(r), s.model_fingerprint);
      case 4: return put(read_json_u64(r), s.concrete_fingerprint);
      case 5: return f64(r, s.t0_start);
      case 6: return f64(r, s.date);
      case 7: return f64(r, s.shr_prev);
      case 8: return i64_list(r, s.active_bars);
      case 9: return i64_list(r, s.active_supports);
      case 10:
        return read_json_list(r, [&]() -> JsonStatus {
          // A bar activated with a given age carries it; the others are cast then.
          auto& clock = s.bar_t0.emplace_back();
          // The age is held aside until the record is complete, because it is stored with the
          // bar's id in a list of its own.
          std::optional<double> age;
          auto st = read_json_record(r, "BarClockDto", kClock, [&](size_t f) -> JsonStatus {
            if (f == 0) return i64(r, clock.first);
            if (f == 1) return f64(r, clock.second);
            return f64(r, age.emplace());
          });
          // Bars without an age get no entry, so `bar_age` can be shorter than `bar_t0` and must
          // be searched by bar id, not by position.
          if (st && age) s.bar_age.emplace_back(clock.first, *age);
          return st;
        });
      case 11: return list_of(r, d.tendons, [&](TendonDto& t) { return read_tendon(r, t); });
      case 12: return list_of(r, d.hinges, [&](HingeDto& h) { return read_hinge(r, h); });
      case 13: return read_case(r, s.acc);
      case 14: return list_of(r, s.etats, [&](auto& e) { return read_etat(r, e); });
      case 15: return list_of(r, d.overrides, [&](auto& o) { return read_override(r, o); });
      case 16: return read_optional_case(r, d.ledger_g);
      case 17: return read_optional_case(r, d.ledger_po);
      case 18: return read_optional_case(r, d.ledger_dp);
      case 19: {
        auto is_null = null_next(r);
        if (!is_null) return Err{std::move(is_null).error()};
        // A null means that nothing has invalidated the ledgers; a text, even an empty one, is
        // kept as present.
        if (*is_null) {
          s.ledger_invalidated_by.reset();
          return Unit{};
        }
        return text(r, s.ledger_invalidated_by.emplace());
      }
      case 20: return list_of(r, d.placements, [&](PlacementDto& p) { return read_placement(r, p); });
      case 21:
        return list_of(r, s.section_overrides, [&](auto& p) { return id_pair(p, "SectionOverrideDto", kRebind); });
      case 22: return list_of(r, s.section_stages, [&](ph::SectionStage& st) { return read_stage(r, st); });
      case 23: return list_of(r, s.active_cables, [&](auto& p) { return id_number(p, "CableStateDto", kCable); });
      case 24: return read_open_tendon(r, d.open_tendon.emplace());
      // Setting the optional here marks the strand as open, and check_and_lower later tests that
      // its number of pieces is at least 1.
      case 25: return read_open_strand(r, d.open_strand.emplace());
      case 26: return list_of(r, d.open_tendons, [&](OpenCallsDto& o) { return read_open_tendon(r, o); });
      // Index 27, the digest, read as an unsigned 64-bit integer because a hash uses the full
      // range.
      default: return put(read_json_u64(r), d.digest.emplace());
    }
  });
}

// Equal neighbours fail as well, so passing this test also proves that a list has no duplicate
// keys: 1, 2, 2 is refused at the second 2. Lists of none or one pass.
template <class T, class Key>
bool strictly_ascending(const std::vector<T>& v, Key key) {
  for (size_t i = 1; i < v.size(); ++i)
    if (!(key(v[i - 1]) < key(v[i]))) return false;
  return true;
}

IoError word_error(std::string_view what, std::string_view found, std::string_view expected) {
  return IoError::model(vlx_text::format("snapshot: unknown {} '{}' (expected {})", what, found, expected));
}

// `by` is empty or starts with its own space, since it follows the word before it directly: " by
// bar id" gives "bar_t0 is not strictly ascending by bar id".
IoError order_error(std::string_view list, std::string_view by) {
  return IoError::model(vlx_text::format("snapshot {} is not strictly ascending{} (canonical form violated)", list, by));
}

// A live tendon's record, its words read.
Result<ph::LiveTendon, IoError> lower_tendon(const TendonDto& t) {
  // Plain values are copied first and words are looked up after them; the first unknown word ends
  // the lowering. The words are tested in the order relaxation class, bench state, bond law.
  ph::LiveTendon lt;
  lt.tendon = t.tendon;
  lt.t0 = t.t0;
  lt.manual_loss_credit = t.manual_loss_credit;
  lt.profile = t.profile;
  lt.tensioned = t.tensioned;
  lt.goes_on = t.goes_on;
  lt.along = t.along;
  ps::TendonLosses& l = lt.losses;
  const auto& h = t.losses.head;
  // The same order as the first eight keys of read_losses.
  l.p0 = h[0], l.mu = h[1], l.alpha = h[2], l.k = h[3], l.s = h[4], l.delta = h[5], l.ep = h[6], l.ap = h[7];
  // Without a class the field keeps the value a fresh TendonLosses gives it.
  if (t.losses.relaxation) {
    auto cls = relaxation_of_word(*t.losses.relaxation);
    if (!cls)
      return Err{word_error("relaxation class", *t.losses.relaxation,
                            "class1_ordinary / class2_low_relaxation / class3_bars")};
    l.relaxation = *cls;
  }
  l.sigma_pi = t.losses.sigma_pi;
  l.fpk = t.losses.fpk;
  l.bonded = t.losses.bonded;
  l.tendon_length = t.losses.tendon_length;
  if (t.losses.pretension) {
    const BondDto& b = *t.losses.pretension;
    auto state = bench_state_of_word(b.state);
    if (!state) return Err{word_error("pretension bench state", b.state, "on_bench / transferred")};
    auto law = bond_law_of_word(b.law);
    if (!law) return Err{word_error("pretension bond law", b.law, "lineaire / parabol / bilineaire")};
    ps::PretensionBond bond;
    bond.state = *state;
    // The two parameters belong to the bilinear law. For the other laws they are set to 0.0 here,
    // whatever the text gave for them.
    bond.law = *law == ps::BondLaw::Kind::Bilineaire ? ps::BondLaw::bilineaire(b.lg1, b.alpha)
                                                      : ps::BondLaw{*law, 0.0, 0.0};
    bond.l_bt = b.l_bt;
    bond.origin_transfer = b.origin_transfer;
    bond.origin_offset = b.origin_offset;
    bond.extremity_transfer = b.extremity_transfer;
    bond.extremity_offset = b.extremity_offset;
    l.pretension = bond;
  }
  return lt;
}

// The check stage: version, orders and words, then the lowering.
vlx_base::Status<IoError> check_and_lower(SnapshotDto& d) {
  // The tests run in a fixed order and stop at the first failure, so a text with several faults
  // gets the same message each time. The snapshot is changed along the way and must not be used
  // after an error.
  ph::PhasingSnapshot& s = d.s;
  // This test and the next leave one version, the current one: with 2 supported, 3 is refused here
  // and 1 below, each with its own message, as the remedy differs.
  if (d.version > kSnapshotSchemaVersion)
    return Err{IoError::model(vlx_text::format("save point format version {} is newer than this version reads ({})", d.version,
                                               kSnapshotSchemaVersion))};
  if (d.version < kSnapshotSchemaVersion)
    return Err{IoError::model(vlx_text::format(
        "save point format version {} predates the origin ledgers (format {}): the S(G)/S(Po)/S(DeltaP) split "
        "cannot be rebuilt from the accumulated state — run the timeline to its SAUVER again with this version",
        d.version, kSnapshotSchemaVersion))};
  auto self = [](int64_t v) { return v; };
  // Works for pairs and for OverrideDto alike, because that record names its node id `first`.
  auto first = [](const auto& p) { return p.first; };
  // The lists read without words can be tested at once; hinges and placements wait until they have
  // been lowered.
  if (!strictly_ascending(s.active_bars, self)) return Err{order_error("active_bars", "")};
  if (!strictly_ascending(s.active_supports, self)) return Err{order_error("active_supports", "")};
  if (!strictly_ascending(s.bar_t0, first)) return Err{order_error("bar_t0", " by bar id")};
  if (!strictly_ascending(d.overrides, first)) return Err{order_error("support_overrides", " by node id")};
  if (!strictly_ascending(s.section_overrides, first)) return Err{order_error("section_overrides", " by bar id")};

  s.hinges.clear();
  for (const HingeDto& h : d.hinges) {
    auto end = bar_end_of_word(h.end);
    if (!end) return Err{word_error("bar end", h.end, "origin / extremity")};
    // The fields are given by position, and the order differs from HingeDto: the end comes after
    // the two releases.
    s.hinges.push_back(ph::PhaseHinge{h.bar, h.ry, h.rz, *end, h.closed});
  }
  // A bar may be listed twice, once for each end, but not twice for the same end, and the two must
  // follow the enumerator's order.
  if (!strictly_ascending(s.hinges, [](const ph::PhaseHinge& h) { return std::pair(h.bar, h.end); }))
    return Err{order_error("hinges", " by (bar, end)")};

  s.placements.clear();
  for (const PlacementDto& p : d.placements) {
    auto mode = placement_mode_of_word(p.mode);
    if (!mode) return Err{word_error("placement mode", p.mode, "rel / abs")};
    auto rule = repercussion_rule_of_word(p.rule);
    if (!rule) return Err{word_error("repercussion rule", p.rule, "rigid_lever / qvd_compat_plain_copy")};
    s.placements.push_back(ph::PlacementRecord{p.node, *mode, *rule, p.offset, p.from});
  }
  // One placement per node, as equal neighbours fail the test.
  if (!strictly_ascending(s.placements, [](const ph::PlacementRecord& p) { return p.node; }))
    return Err{order_error("placements", " by node")};

  // No order is asked of the live tendons, so they are kept in the order of the text and several
  // may name the same bar.
  s.live_tendons.clear();
  for (const TendonDto& t : d.tendons) {
    auto lt = lower_tendon(t);
    if (!lt) return Err{std::move(lt).error()};
    s.live_tendons.push_back(std::move(lt).value());
  }
  if (d.open_tendon && !d.open_tendons.empty())
    return Err{IoError::model("snapshot has both open_tendon and open_tendons (one or the other)")};
  // From here on the loop below handles both forms, the single one as a list of one.
  if (d.open_tendon) d.open_tendons.push_back(*d.open_tendon);
  s.open_tendons.clear();
  for (const OpenCallsDto& o : d.open_tendons) {
    auto lt = lower_tendon(o.call);
    if (!lt) return Err{std::move(lt).error()};
    // The open call takes the snapshot's own label, and its direction is narrowed to int. Of the
    // lowered tendon just the tendon and its losses are used; the profiles and dates of the call
    // are left behind.
    s.open_tendons.push_back(
        ph::OpenTendon{lt->tendon, lt->losses, o.p0, static_cast<int>(o.direction), s.label});
  }
  if (d.open_strand) {
    auto lt = lower_tendon(d.open_strand->call);
    if (!lt) return Err{std::move(lt).error()};
    // This must come before the cast to size_t below, which would turn a negative count into a
    // huge one. A count of 0 is refused too.
    if (d.open_strand->pieces < 1)
      return Err{IoError::model(vlx_text::format("snapshot open_strand has {} pieces (at least 1)",
                                                 d.open_strand->pieces))};
    // The last value leaves the strand without a first end; it is filled in below when the text
    // has one.
    s.open_strand = ph::OpenStrand{lt->tendon, lt->losses, d.open_strand->p0, {}, d.open_strand->last_joint,
                                   static_cast<size_t>(d.open_strand->pieces), s.label, std::nullopt};
    if (!d.open_strand->first.empty()) {
      const OpenCallsDto& f = d.open_strand->first.front();
      auto ft = lower_tendon(f.call);
      if (!ft) return Err{std::move(ft).error()};
      s.open_strand->first = ph::StrandEnd{ft->tendon, ft->losses, f.p0, {}, f.last_joint};
    }
  }
  if (!strictly_ascending(s.active_cables, first)) return Err{order_error("active_cables", " by cable id")};

  // Supports are rebuilt as rigid ones from the node, the blocked set and the turn. The text
  // carries no other kind, and further fields of the support keep their defaults.
  s.support_overrides.clear();
  for (const OverrideDto& o : d.overrides) {
    vlx_model::Support sup;
    sup.node = o.first;
    sup.blocked = o.blocked;
    sup.kind = vlx_model::SupportRigid{};
    sup.rot_alpha = o.rot_alpha;
    s.support_overrides.emplace_back(o.first, sup);
  }
  // Pairs each ledger as read with its place in the snapshot; `names` below must stay in the same
  // order, since an error takes the name by the same index.
  const std::pair<std::optional<CaseResult>*, CaseResult*> ledgers[] = {
      {&d.ledger_g, &s.ledger_g}, {&d.ledger_po, &s.ledger_po}, {&d.ledger_dp, &s.ledger_dp}};
  const char* names[] = {"ledger_g", "ledger_po", "ledger_dp"};
  for (size_t i = 0; i < 3; ++i) {
    // The first one missing is named, in the order G, Po, DeltaP. Those found are moved into the
    // snapshot and not copied, which leaves the records in `d` emptied.
    if (!*ledgers[i].first)
      return Err{IoError::model(vlx_text::format(
          "save point of format version {} carries no {} ledger (the split of its state by origin) — the file is "
          "corrupted or was edited by hand",
          d.version, names[i]))};
    *ledgers[i].second = std::move(**ledgers[i].first);
  }
  return Unit{};
}

// The digest of the body of a text as the writer lays it out: the text up to
// its closing digest member, closed again.  Absent for a text laid out
// otherwise.
std::optional<uint64_t> written_body_digest(std::string_view text) {
  // Blank space after the closing brace, such as a final line break, is not part of the body and
  // is ignored.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r'))
    text.remove_suffix(1);
  // The closing brace must stand at the start of its own line, as in the writer's layout; a text
  // on a single line ends the shortcut here.
  if (!text.ends_with("\n}")) return std::nullopt;
  text.remove_suffix(2);
  size_t digits = 0;
  // Walks back over the digits of the digest without reading their value, which the JSON stage has
  // already done.
  while (digits < text.size() && text[text.size() - 1 - digits] >= '0' && text[text.size() - 1 - digits] <= '9')
    ++digits;
  text.remove_suffix(digits);
  // The comma is included because it belongs to the digest member: a text ending in `"x": 1`, a
  // comma, a line break and the digest 42 must leave `"x": 1` as its last member, as in a body
  // that never had a digest.
  constexpr std::string_view kMember = ",\n  \"digest\": ";
  if (digits == 0 || !text.ends_with(kMember)) return std::nullopt;
  text.remove_suffix(kMember.size());
  // The hash is fed in two parts, the kept text and the closing brace, which gives the same value
  // as hashing them joined and avoids copying a large text.
  vlx_base::Xxh64 h;
  h.update(text);
  h.update("\n}");
  return h.digest();
}

// A digest read against the body of the snapshot read: at once when the text
// is laid out as the writer lays it out, else by writing the body again.
vlx_base::Status<IoError> check_digest(std::string_view text, uint64_t digest, const ph::PhasingSnapshot& s,
                                       const Provenance& provenance) {
  // An empty optional is unequal to any number, so a text in another layout goes on to the second
  // way, and so does a digest that does not match.
  if (written_body_digest(text) == digest) return Unit{};
  // Writing the body anew removes differences of layout alone: a text with other spacing still
  // passes when its content gives the same canonical body. It costs a full write of the snapshot,
  // hence the shortcut first.
  auto body = snapshot_body_json(s, provenance);
  if (body && snapshot_digest(*body) == digest) return Unit{};
  // If the body could not be written again there is no hash to show, and the message gives 0 in
  // its place.
  return Err{IoError::model(vlx_text::format(
      "snapshot digest {} does not match its content, which hashes to {}: the text was edited or damaged after it "
      "was written — resume from the text the run wrote, or run the timeline again up to this save point",
      digest, body ? snapshot_digest(*body) : 0))};
}

}  // namespace

vlx_base::Result<SnapshotRead, IoError> snapshot_from_json(std::string_view text) {
  SnapshotDto d;
  JsonReader r(text);
  // Both JSON steps run before any check of meaning, so a text with further content after its
  // object is refused before its version is looked at.
  if (auto s = read_top(r, d); !s) return Err{IoError::json(s.error().text())};
  if (auto s = r.finish(); !s) return Err{IoError::json(s.error().text())};
  if (auto s = check_and_lower(d); !s) return Err{std::move(s).error()};
  // The digest is checked after the lowering because the second way in check_digest writes the
  // lowered snapshot. It must also come before the return below, which moves the snapshot and its
  // provenance away.
  if (d.digest)
    if (auto s = check_digest(text, *d.digest, d.s, d.provenance); !s) return Err{std::move(s).error()};
  return SnapshotRead{std::move(d.s), std::move(d.provenance)};
}

}  // namespace vlx_io
