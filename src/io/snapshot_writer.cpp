// The snapshot writer: the non-finite scan, the support-override rule, then
// the canonical text, closed by the digest of everything before it.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>
#include <type_traits>

#include "base/panic.hpp"
#include "io/json_writer.hpp"
#include "io/snapshot_json.hpp"
#include "base/panic.hpp"
#include "base/xxh64.hpp"
#include "io/snapshot_words.hpp"
#include "model/force_flow.hpp"
#include "text/format.hpp"

namespace vlx_io {

using vlx_base::Err;
using vlx_base::Unit;
namespace ph = vlx_analysis::phasing;
using vlx_analysis::statics::BarForces;
using vlx_analysis::statics::CaseResult;

namespace {

// Stops at the first NaN or infinity. With n = 0 the loop does not run and the answer is true, so
// an empty vector passes whatever pointer its data() gives.
bool finite_all(const double* v, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// Applied by check_snapshot_finite to the accumulated state, the labelled states and the three
// ledgers, before write_case turns any of them into text. An empty case passes.
bool case_finite(const CaseResult& c) {
  if (!finite_all(c.u_full.data(), c.u_full.size()) || !finite_all(c.reactions.data(), c.reactions.size()))
    return false;
  for (const BarForces& b : c.bar_forces) {
    // The bar's separate scalars are gathered so that one scan covers them; the literal 6 below
    // has to follow this list when a field is added.
    const double scalars[] = {b.length, b.ea, b.eiy, b.eiz, b.gasy, b.gasz};
    if (!finite_all(scalars, 6) || !finite_all(b.f_local.data(), 12) || !finite_all(b.d_local.data(), 12) ||
        !finite_all(b.span_load.data(), 9))
      return false;
  }
  // Bars without actions pass through the inner loop untouched. For the others, both ends of the
  // stretch and the 12 coefficients are tested, the same fixed count write_case puts under "c".
  for (const auto& sb : c.spans.bars)
    for (const auto& a : sb.actions) {
      const double ends[] = {a.lo, a.hi};
      if (!finite_all(ends, 2) || !finite_all(a.c.data(), 12)) return false;
    }
  return true;
}

// Serves live tendons directly, and open tendons and strands through the temporary record that
// check_snapshot_finite builds around them.
bool tendon_finite(const ph::LiveTendon& t) {
  const auto& l = t.losses;
  // The element count is worked out from the array itself below, so a value added here is scanned
  // without changing a number elsewhere.
  const double v[] = {t.tendon.e_start, t.tendon.e_mid, t.tendon.e_end, t.tendon.force, t.tendon.dir_y,
                      t.tendon.dir_z, t.t0, t.manual_loss_credit, l.p0, l.mu, l.alpha, l.k, l.s, l.delta, l.ep, l.ap, l.sigma_pi, l.fpk};
  if (!finite_all(v, sizeof v / sizeof v[0])) return false;
  for (const auto& [x, e] : t.tendon.points)
    if (!std::isfinite(x) || !std::isfinite(e)) return false;
  // Pointers to the two knot lists let one loop serve both without copying them. An empty list,
  // which write_tendon leaves out of the text, passes.
  for (const auto* knots : {&t.profile, &t.tensioned})
    for (const auto& knot : *knots)
      if (!finite_all(knot.data(), knot.size())) return false;
  if (t.along && !finite_all(t.along->data(), 2)) return false;
  // Without pretension data there is nothing left to test, and the dereference below would have no
  // value to read.
  if (!l.pretension) return true;
  const auto& b = *l.pretension;
  // The law's lg1 and alpha are tested whatever the law's kind, although write_tendon puts 0.0 in
  // their place unless the kind is Bilineaire. A non-finite leftover in an unused parameter
  // therefore still refuses the snapshot.
  const double w[] = {b.law.lg1, b.law.alpha, b.l_bt, b.origin_offset, b.extremity_offset};
  return finite_all(w, 5);
}

// An empty range gives an empty array, not null, so the member keeps its type for a reader.
void write_numbers(JsonWriter& w, const double* v, size_t n) {
  w.begin_array();
  for (size_t i = 0; i < n; ++i) w.number(v[i]);
  w.end_array();
}

// The members of one object, a call each: the key, then its value.
struct Members {
  // A reference, so the copies handed to nested lambdas (m, r, p, x and so on) write to one and
  // the same stream. Where a member lands depends on when the call is made, not on which Members
  // object makes it: calling m inside an inner object would put the member in that inner object.
  JsonWriter& w;

  void number(const char* k, double v) {
    w.key(k);
    w.number(v);
  }
  void integer(const char* k, int64_t v) {
    w.key(k);
    w.integer(v);
  }
  void boolean(const char* k, bool v) {
    w.key(k);
    w.boolean(v);
  }
  void text(const char* k, std::string_view v) {
    w.key(k);
    w.string(v);
  }
  void numbers(const char* k, const double* v, size_t n) {
    w.key(k);
    write_numbers(w, v, n);
  }
  // The key is written either way, with null for an empty optional. This differs from the members
  // guarded by an if elsewhere, such as "along" or "rot_alpha", whose key is missing altogether
  // when there is no value.
  template <class T, class F>
  void optional(const char* k, const std::optional<T>& v, F&& write_value) {
    w.key(k);
    if (v) write_value(*v);
    else w.null();
  }
};

// An object of its members.
template <class F>
void write_object(JsonWriter& w, F&& members) {
  w.begin_object();
  // The callback runs to its end between the two braces, so lambdas that capture locals by
  // reference stay valid, and an early return inside one still leaves the object properly closed.
  members(Members{w});
  w.end_object();
}

// The record of a tendon force varying along its bar, piece by piece.
void write_flow(JsonWriter& w, const vlx_model::ForceFlow& f) {
  // Reached from write_case only for the three flow kinds, after the record's presence has been
  // checked.
  write_object(w, [&](Members m) {
    m.number("force", f.force);
    m.number("length", f.length);
    m.number("f_origin", f.f_origin);
    m.number("f_extremity", f.f_extremity);
    m.number("e_origin", f.e_origin);
    m.number("e_extremity", f.e_extremity);
    m.number("e_largest", f.e_largest);
    w.key("pieces");
    w.begin_array();
    for (const vlx_model::ForceFlow::Piece& pc : f.pieces)
      write_object(w, [&](Members p) {
        p.number("lo", pc.lo);
        p.number("hi", pc.hi);
        p.numbers("f", pc.f.data(), pc.f.size());
        p.numbers("m", pc.m.data(), pc.m.size());
        p.numbers("r", pc.r.data(), pc.r.size());
      });
    w.end_array();
  });
}

// One layout for the accumulated state, the labelled states and the three ledgers. The order of
// calls is the order of members in the text, and the digest is taken over that text, so reordering
// calls changes the digest of an otherwise equal snapshot.
void write_case(JsonWriter& w, const CaseResult& c) {
  write_object(w, [&](Members m) {
    m.integer("case_id", c.case_id);
    m.numbers("u_full", c.u_full.data(), c.u_full.size());
    m.numbers("reactions", c.reactions.data(), c.reactions.size());
    w.key("bar_forces");
    w.begin_array();
    for (const BarForces& b : c.bar_forces)
      write_object(w, [&](Members r) {
        r.integer("bar", b.bar);
        r.number("length", b.length);
        r.numbers("f_local", b.f_local.data(), 12);
        r.numbers("d_local", b.d_local.data(), 12);
        r.number("ea", b.ea);
        r.number("eiy", b.eiy);
        r.number("eiz", b.eiz);
        r.number("gasy", b.gasy);
        r.number("gasz", b.gasz);
        w.key("span_load");
        w.begin_array();
        // The nine values lie flat in memory and go out as three rows of three: row 1 starts at
        // index 3, row 2 at index 6, giving [[v0, v1, v2], [v3, v4, v5], [v6, v7, v8]].
        for (size_t row = 0; row < 3; ++row) write_numbers(w, b.span_load.data() + 3 * row, 3);
        w.end_array();
      });
    w.end_array();
    m.boolean("non_superposable", c.non_superposable);
    w.key("ends_only");
    w.begin_array();
    // The indices are size_t while the writer's integer call takes a signed 64-bit value, hence
    // the cast.
    for (size_t b : c.ends_only) w.integer(static_cast<int64_t>(b));
    w.end_array();
    // What acts along the bars beyond their span loads; the bar data a read
    // needs is taken from the model again on resume.
    w.key("span_actions");
    w.begin_array();
    for (const auto& sb : c.spans.bars)
      write_object(w, [&](Members r) {
        r.integer("bar", static_cast<int64_t>(sb.bar));
        w.key("actions");
        w.begin_array();
        for (const auto& act : sb.actions)
          write_object(w, [&](Members x) {
            using K = vlx_analysis::statics::SpanAction::Kind;
            // A wind load case never enters a phasing run: its stages take
            // their own loads, none of which follows the wind's pressure.
            if (act.kind == K::Pressure) vlx_base::panic("a load following the wind's pressure in a phasing state");
            // The last branch names no kind: whatever is not listed above it comes out as
            // "rigidity_strain". A kind added to the enumeration needs its own branch here, or it
            // is saved under that word without any error.
            x.text("kind", act.kind == K::Load     ? "load"
                      : act.kind == K::Strain ? "strain"
                      : act.kind == K::Jump   ? "jump"
                      : act.kind == K::Area   ? "area"
                      : act.kind == K::ShapeStrain ? "shape_strain"
                      : act.kind == K::Couple ? "couple"
                      : act.kind == K::Flow   ? "flow"
                      : act.kind == K::FlowStrain ? "flow_strain"
                      : act.kind == K::FlowRigidityStrain ? "flow_rigidity_strain"
                      : act.kind == K::ShearTwistStrain ? "shear_twist_strain"
                      : act.kind == K::ShearStepStrain ? "shear_step_strain"
                                              : "rigidity_strain");
            x.number("lo", act.lo);
            x.number("hi", act.hi);
            x.numbers("c", act.c.data(), 12);
            if (act.kind == K::Flow || act.kind == K::FlowStrain || act.kind == K::FlowRigidityStrain) {
              // Tested before the dereference below. These three kinds take their shape from the
              // flow record, and the text would be incomplete without it, so the absence is
              // treated as a broken invariant and not as an IoError for the caller.
              if (!act.flow) vlx_base::panic("a tendon force flow action without its record");
              w.key("flow");
              write_flow(w, *act.flow);
            }
          });
        w.end_array();
      });
    w.end_array();
  });
}

// Also used for open tendons and strands, by way of a temporary LiveTendon. Members that are
// optional in the text are left out by a test on the value itself, so the same tendon gives the
// same text on each save.
void write_tendon(JsonWriter& w, const ph::LiveTendon& t) {
  const auto& l = t.losses;
  write_object(w, [&](Members m) {
    m.integer("bar", t.tendon.bar);
    m.number("e_start", t.tendon.e_start);
    m.number("e_mid", t.tendon.e_mid);
    m.number("e_end", t.tendon.e_end);
    m.number("force", t.tendon.force);
    // Written only for a tendon with profile points: a parabola's record
    // reads as before.
    if (!t.tendon.points.empty()) {
      w.key("points");
      w.begin_array();
      for (const auto& [x, e] : t.tendon.points) {
        const double v[] = {x, e};
        write_numbers(w, v, 2);
      }
      w.end_array();
    }
    w.key("losses");
    write_object(w, [&](Members ls) {
      // The eight keys and values are paired in a table, and the table's order is the order in the
      // text.
      const std::pair<const char*, double> head[] = {{"p0", l.p0}, {"mu", l.mu}, {"alpha", l.alpha}, {"k", l.k},
                                                     {"s", l.s},   {"delta", l.delta}, {"ep", l.ep}, {"ap", l.ap}};
      for (const auto& [k, v] : head) ls.number(k, v);
      ls.optional("relaxation", l.relaxation, [&](auto r) { w.string(relaxation_word(r)); });
      ls.number("sigma_pi", l.sigma_pi);
      ls.number("fpk", l.fpk);
      ls.boolean("bonded", l.bonded);
      // Written only when given: a one-bar tendon's record stays as it was.
      const auto tendon_length = [&] {
        if (l.tendon_length) ls.number("tendon_length", *l.tendon_length);
      };
      // Returns from the losses lambda only: its object is closed and the outer record goes on
      // with "t0". Both paths end by calling tendon_length, so that member, when present, comes
      // last in "losses" with or without pretension.
      if (!l.pretension) return tendon_length();
      const auto& b = *l.pretension;
      const bool bilinear = b.law.kind == vlx_model::prestress::BondLaw::Kind::Bilineaire;
      w.key("pretension");
      write_object(w, [&](Members p) {
        p.text("state", bench_state_word(b.state));
        p.text("law", bond_law_word(b.law.kind));
        // Both keys are present for either kind of law. Writing 0.0 when the law is not bilinear
        // keeps unused leftovers out of the text, so two equal tendons cannot differ by them.
        p.number("lg1", bilinear ? b.law.lg1 : 0.0);
        p.number("alpha", bilinear ? b.law.alpha : 0.0);
        p.number("l_bt", b.l_bt);
        p.boolean("origin_transfer", b.origin_transfer);
        p.number("origin_offset", b.origin_offset);
        p.boolean("extremity_transfer", b.extremity_transfer);
        p.number("extremity_offset", b.extremity_offset);
      });
      tendon_length();
    });
    m.number("t0", t.t0);
    m.number("manual_loss_credit", t.manual_loss_credit);
    // Written only where the force varies along the bar: a save point of
    // constant forces reads as before.
    for (const auto& [key, knots] : {std::pair{"profile", &t.profile}, std::pair{"tensioned_profile", &t.tensioned}})
      if (!knots->empty()) {
        w.key(key);
        w.begin_array();
        for (const auto& knot : *knots) write_numbers(w, knot.data(), knot.size());
        w.end_array();
      }
    // Written only off local +y: a save point of such tendons reads as before.
    if (t.tendon.dir_y != 1.0 || t.tendon.dir_z != 0.0) {
      // The comparison above is exact, with no tolerance: (1.0, 0.0) writes nothing, while (0.0,
      // 1.0) writes the pair, and so does a dir_y that differs from 1.0 by a rounding error.
      const double d[] = {t.tendon.dir_y, t.tendon.dir_z};
      w.key("direction");
      write_numbers(w, d, 2);
    }
    // Written only for a tendon's later pieces: a save point of tendons of
    // one bar each reads as before.
    if (t.goes_on) m.boolean("goes_on", true);
    // Written only for a tendon over several bars placed along it: a save
    // point of other tendons reads as before.
    if (t.along) {
      w.key("along");
      write_numbers(w, t.along->data(), 2);
    }
  });
}

template <class T, class F>
void write_list(JsonWriter& w, const char* key, const std::vector<T>& items, F&& write_item) {
  // The callback must write exactly one value per item, be it a number or a whole object. An empty
  // list still gives its key with an empty array.
  w.key(key);
  w.begin_array();
  for (const T& item : items) write_item(item);
  w.end_array();
}

// A list of {id_key: id, value_key: value} objects.
template <class V>
void write_id_pairs(JsonWriter& w, const char* key, const std::vector<std::pair<int64_t, V>>& items,
                    const char* id_key, const char* value_key) {
  write_list(w, key, items, [&](const std::pair<int64_t, V>& c) {
    write_object(w, [&](Members m) {
      m.integer(id_key, c.first);
      // Chosen at compile time from the value type: a double goes through the number call,
      // anything else through the integer call.
      if constexpr (std::is_same_v<V, double>) m.number(value_key, c.second);
      else m.integer(value_key, c.second);
    });
  });
}

}  // namespace

// Stops at the first non-finite value found and gives the same message wherever it lies, so the
// caller learns that the snapshot is refused but not which field caused it. A double added to the
// snapshot's text needs its own test here.
vlx_base::Status<IoError> check_snapshot_finite(const ph::PhasingSnapshot& s) {
  auto refuse = [] {
    return Err{IoError::model(
        "snapshot contains a non-finite value (NaN/Inf) — JSON cannot carry it losslessly, and a non-finite "
        "phasing state is not resumable")};
  };
  const double clock[] = {s.t0_start, s.date, s.shr_prev};
  if (!finite_all(clock, 3)) return refuse();
  for (const auto& [bar, t0] : s.bar_t0)
    if (!std::isfinite(t0)) return refuse();
  for (const auto& t : s.live_tendons)
    if (!tendon_finite(t)) return refuse();
  // Generic because open tendons, the open strand and the strand's first piece share the members
  // tendon, losses and p0. The first two are placed in a temporary LiveTendon so that
  // tendon_finite can be reused; the record's own p0 is tested apart, since that scan reads only
  // the p0 inside the losses.
  const auto open_finite = [](const auto& o) {
    ph::LiveTendon live;
    live.tendon = o.tendon;
    live.losses = o.losses;
    return tendon_finite(live) && std::isfinite(o.p0);
  };
  for (const auto& o : s.open_tendons)
    if (!open_finite(o)) return refuse();
  // The order of the tests matters: the strand must exist before it is read, and its first piece
  // is looked at only if it holds one.
  if (s.open_strand && (!open_finite(*s.open_strand) || (s.open_strand->first && !open_finite(*s.open_strand->first))))
    return refuse();
  if (!case_finite(s.acc)) return refuse();
  for (const auto& [label, state] : s.etats)
    if (!case_finite(state)) return refuse();
  if (!case_finite(s.ledger_g) || !case_finite(s.ledger_po) || !case_finite(s.ledger_dp)) return refuse();
  for (const auto& p : s.placements)
    if (!finite_all(p.offset.data(), 6)) return refuse();
  for (const auto& st : s.section_stages)
    if (!std::isfinite(st.date) || !finite_all(st.locked_f_local.data(), 12) ||
        !finite_all(st.locked_d_local.data(), 12))
      return refuse();
  for (const auto& [cable, l0] : s.active_cables)
    if (!std::isfinite(l0)) return refuse();
  for (const auto& [node, sup] : s.support_overrides)
    if (sup.rot_alpha && !std::isfinite(*sup.rot_alpha)) return refuse();
  return Unit{};
}

// Hashes raw bytes, so spacing, member order and number formatting count as much as the values. A
// change to any of them gives another digest.
uint64_t snapshot_digest(std::string_view body) { return vlx_base::xxh64(body); }

vlx_base::Result<std::string, IoError> snapshot_to_json(const ph::PhasingSnapshot& s, Provenance provenance) {
  auto body = snapshot_body_json(s, std::move(provenance));
  // A refusal from the body writer is passed on unchanged. On success the edits below work on the
  // string inside body through a reference, so returning body returns the finished text.
  if (!body) return body;
  std::string& out = body.value();
  // The body ends with its closing "\n}": the digest becomes its last member.
  if (!out.ends_with("\n}")) vlx_base::panic("snapshot body does not end with its closing brace");
  // Taken while the closing brace is still there. A body of {"a": 1} laid out over lines is hashed
  // with its final newline and brace, and only then becomes {"a": 1, "digest": N}. Checking a file
  // therefore means removing the digest member, restoring that ending and hashing the result.
  const uint64_t digest = snapshot_digest(out);
  // Drops the newline and the brace, two characters. The comma added next is valid JSON because
  // the body already holds members, the schema version being the first.
  out.resize(out.size() - 2);
  out += ",\n  \"digest\": ";
  // Written as a full decimal integer of up to 20 digits. A reader that parses numbers as doubles
  // loses the low digits above 2^53, so it has to be read as an unsigned 64-bit integer.
  out += std::to_string(digest);
  out += "\n}";
  return body;
}

// Both refusals come before the first character is written, so a caller gets either a whole body
// or an error, not a partial text.
vlx_base::Result<std::string, IoError> snapshot_body_json(const ph::PhasingSnapshot& s, Provenance provenance) {
  if (auto r = check_snapshot_finite(s); !r) return Err{std::move(r).error()};
  // The support override objects below hold only the blocked flags and rot_alpha, with no member
  // for the kind. Another kind would lose its data on saving, so it is refused here with the
  // node's number.
  for (const auto& [node, sup] : s.support_overrides)
    if (!std::holds_alternative<vlx_model::SupportRigid>(sup.kind))
      return Err{IoError::model(vlx_text::format(
          "snapshot support override on node {} is not a rigid support — a save point holds rigid support "
          "replacements only",
          node))};

  std::string out;
  // About 30 bytes per number, four states besides the etats.
  const size_t per_case = 2 * s.acc.u_full.size() + 40 * s.acc.bar_forces.size();
  // The 40 per bar are its number, 6 scalars, two sets of 12 and 9 span load values. With 600
  // displacements, 50 bars and 2 labelled states, per_case is 1200 + 2000 = 3200 and the reserve
  // 30 * 3200 * 6 + 4160 = 580160 bytes. This is only an estimate: span actions and tendons are
  // not counted, and the string grows if the text is longer.
  out.reserve(30 * per_case * (4 + s.etats.size()) + 4096 + 64);
  JsonWriter w(out);
  write_object(w, [&](Members m) {
    write_schema_version_field(w, kSnapshotSchemaVersion);
    write_provenance_field(w, provenance);
    m.text("label", s.label);
    w.key("model_fingerprint");
    // The fingerprints go through the unsigned call and not through Members::integer, whose
    // int64_t parameter could not hold the upper half of the unsigned 64-bit range.
    w.unsigned_integer(s.model_fingerprint);
    w.key("concrete_fingerprint");
    w.unsigned_integer(s.concrete_fingerprint);
    m.number("t0_start", s.t0_start);
    m.number("date", s.date);
    m.number("shr_prev", s.shr_prev);
    write_list(w, "active_bars", s.active_bars, [&](int64_t id) { w.integer(id); });
    write_list(w, "active_supports", s.active_supports, [&](int64_t id) { w.integer(id); });
    write_list(w, "bar_t0", s.bar_t0, [&](const std::pair<int64_t, double>& c) {
      write_object(w, [&](Members o) {
        o.integer("bar", c.first);
        o.number("t0", c.second);
        // Only a bar activated with a given age carries one: the others keep their text.
        auto a = std::lower_bound(s.bar_age.begin(), s.bar_age.end(), c.first,
                                  [](const auto& e, int64_t id) { return e.first < id; });
        // The search relies on bar_age being sorted by bar number and gives the first entry not
        // below the one sought, hence the second test. With ages for bars 2 and 7, bar 5 lands on
        // the entry of 7 and gets no age, bar 7 gets its own, and bar 9 reaches the end.
        if (a != s.bar_age.end() && a->first == c.first) o.number("age", a->second);
      });
    });
    write_list(w, "live_tendons", s.live_tendons, [&](const ph::LiveTendon& t) { write_tendon(w, t); });
    write_list(w, "hinges", s.hinges, [&](const ph::PhaseHinge& h) {
      write_object(w, [&](Members o) {
        o.integer("bar", h.bar);
        o.text("end", bar_end_word(h.end));
        o.boolean("ry", h.ry);
        o.boolean("rz", h.rz);
        o.boolean("closed", h.closed);
      });
    });
    w.key("acc");
    write_case(w, s.acc);
    write_list(w, "etats", s.etats, [&](const std::pair<std::string, CaseResult>& e) {
      write_object(w, [&](Members o) {
        o.text("label", e.first);
        w.key("state");
        write_case(w, e.second);
      });
    });
    write_list(w, "support_overrides", s.support_overrides, [&](const std::pair<int64_t, vlx_model::Support>& o) {
      write_object(w, [&](Members f) {
        f.integer("node", o.first);
        w.key("blocked");
        w.begin_array();
        for (bool b : o.second.blocked) w.boolean(b);
        w.end_array();
        // Left out, not null, when the override has no such angle value.
        if (o.second.rot_alpha) f.number("rot_alpha", *o.second.rot_alpha);
      });
    });
    w.key("ledger_g");
    write_case(w, s.ledger_g);
    w.key("ledger_po");
    write_case(w, s.ledger_po);
    w.key("ledger_dp");
    write_case(w, s.ledger_dp);
    // Uses the null form: the key is present even when nothing has invalidated the ledgers.
    m.optional("ledger_invalidated_by", s.ledger_invalidated_by, [&](const std::string& by) { w.string(by); });
    write_list(w, "placements", s.placements, [&](const ph::PlacementRecord& p) {
      write_object(w, [&](Members o) {
        o.integer("node", p.node);
        o.text("mode", placement_mode_word(p.mode));
        o.text("rule", repercussion_rule_word(p.rule));
        o.numbers("offset", p.offset.data(), 6);
        o.optional("from", p.carrier, [&](int64_t c) { w.integer(c); });
      });
    });
    write_id_pairs(w, "section_overrides", s.section_overrides, "bar", "section");
    write_list(w, "section_stages", s.section_stages, [&](const ph::SectionStage& st) {
      write_object(w, [&](Members o) {
        o.integer("bar", st.bar);
        o.integer("old_section", st.old_section);
        o.integer("new_section", st.new_section);
        o.number("date", st.date);
        o.numbers("locked_f_local", st.locked_f_local.data(), 12);
        o.numbers("locked_d_local", st.locked_d_local.data(), 12);
      });
    });
    write_id_pairs(w, "active_cables", s.active_cables, "cable", "l0");
    // Written only when a tendon or strand drawn bar by bar ends just before
    // the save point: other save points read as before.
    const auto calls = [&](const vlx_model::prestress::Tendon& t, const vlx_model::prestress::TendonLosses& l) {
      // Open tendons have no full LiveTendon, so one is made from the two parts they do have. The
      // other members, such as t0, are written with the values a fresh LiveTendon holds and say
      // nothing about the open tendon itself.
      ph::LiveTendon live;
      live.tendon = t;
      live.losses = l;
      w.key("tendon");
      write_tendon(w, live);
    };
    // One open tendon under `open_tendon`, several (calls of tendons
    // written in turn) under `open_tendons`.
    const auto open_tendon = [&](const ph::OpenTendon& o) {
      write_object(w, [&](Members f) {
        calls(o.tendon, o.losses);
        f.number("p0", o.p0);
        f.integer("direction", o.direction);
      });
    };
    // Exactly one gives a single object, two or more an array of the same objects, and none gives
    // neither key. A reader has to accept both spellings.
    if (s.open_tendons.size() == 1) {
      w.key("open_tendon");
      open_tendon(s.open_tendons.front());
    } else if (!s.open_tendons.empty()) {
      w.key("open_tendons");
      w.begin_array();
      for (const auto& o : s.open_tendons) open_tendon(o);
      w.end_array();
    }
    if (s.open_strand) {
      const auto& o = *s.open_strand;
      w.key("open_strand");
      write_object(w, [&](Members f) {
        calls(o.tendon, o.losses);
        f.number("p0", o.p0);
        f.integer("last_joint", o.last_joint);
        f.integer("pieces", static_cast<int64_t>(o.pieces));
        // The strand's first piece is nested only when it is held. It repeats the tendon, losses
        // and p0 layout, with its own "joint" where the strand has "last_joint" and "pieces".
        if (o.first) {
          w.key("first");
          write_object(w, [&](Members g) {
            calls(o.first->tendon, o.first->losses);
            g.number("p0", o.first->p0);
            g.integer("joint", o.first->joint);
          });
        }
      });
    }
  });
  return out;
}

}  // namespace vlx_io
