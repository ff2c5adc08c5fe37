// The snapshot writer: the non-finite scan, the support-override rule, then
// the canonical text.
#include <cmath>

#include "io/json_writer.hpp"
#include "io/snapshot_json.hpp"
#include "io/snapshot_words.hpp"
#include "text/format.hpp"

namespace vlx_io {

using vlx_base::Err;
using vlx_base::Unit;
namespace ph = vlx_analysis::phasing;
using vlx_analysis::BarForces;
using vlx_analysis::CaseResult;

namespace {

bool finite_all(const double* v, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

bool case_finite(const CaseResult& c) {
  if (!finite_all(c.u_full.data(), c.u_full.size()) || !finite_all(c.reactions.data(), c.reactions.size()))
    return false;
  for (const BarForces& b : c.bar_forces) {
    const double scalars[] = {b.length, b.eiy, b.eiz, b.gasy, b.gasz};
    if (!finite_all(scalars, 5) || !finite_all(b.f_local.data(), 12) || !finite_all(b.d_local.data(), 12) ||
        !finite_all(b.span_load.data(), 9))
      return false;
  }
  return true;
}

bool tendon_finite(const ph::LiveTendon& t) {
  const auto& l = t.losses;
  const double v[] = {t.tendon.e_start, t.tendon.e_mid, t.tendon.e_end, t.tendon.force, t.t0, t.manual_loss_credit,
                      l.p0, l.mu, l.alpha, l.k, l.s, l.delta, l.ep, l.ap, l.sigma_pi, l.fpk};
  if (!finite_all(v, sizeof v / sizeof v[0])) return false;
  if (!l.pretension) return true;
  const auto& b = *l.pretension;
  const double w[] = {b.law.lg1, b.law.alpha, b.l_bt, b.origin_offset, b.extremity_offset};
  return finite_all(w, 5);
}

void write_numbers(JsonWriter& w, const double* v, size_t n) {
  w.begin_array();
  for (size_t i = 0; i < n; ++i) w.number(v[i]);
  w.end_array();
}

void write_case(JsonWriter& w, const CaseResult& c) {
  w.begin_object();
  w.key("case_id");
  w.integer(c.case_id);
  w.key("u_full");
  write_numbers(w, c.u_full.data(), c.u_full.size());
  w.key("reactions");
  write_numbers(w, c.reactions.data(), c.reactions.size());
  w.key("bar_forces");
  w.begin_array();
  for (const BarForces& b : c.bar_forces) {
    w.begin_object();
    w.key("bar");
    w.integer(b.bar);
    w.key("length");
    w.number(b.length);
    w.key("f_local");
    write_numbers(w, b.f_local.data(), 12);
    w.key("d_local");
    write_numbers(w, b.d_local.data(), 12);
    w.key("eiy");
    w.number(b.eiy);
    w.key("eiz");
    w.number(b.eiz);
    w.key("gasy");
    w.number(b.gasy);
    w.key("gasz");
    w.number(b.gasz);
    w.key("span_load");
    w.begin_array();
    for (size_t row = 0; row < 3; ++row) write_numbers(w, b.span_load.data() + 3 * row, 3);
    w.end_array();
    w.end_object();
  }
  w.end_array();
  w.key("non_superposable");
  w.boolean(c.non_superposable);
  w.end_object();
}

void write_tendon(JsonWriter& w, const ph::LiveTendon& t) {
  const auto& l = t.losses;
  w.begin_object();
  w.key("bar");
  w.integer(t.tendon.bar);
  w.key("e_start");
  w.number(t.tendon.e_start);
  w.key("e_mid");
  w.number(t.tendon.e_mid);
  w.key("e_end");
  w.number(t.tendon.e_end);
  w.key("force");
  w.number(t.tendon.force);
  w.key("losses");
  w.begin_object();
  const std::pair<const char*, double> head[] = {{"p0", l.p0}, {"mu", l.mu}, {"alpha", l.alpha}, {"k", l.k},
                                                 {"s", l.s},   {"delta", l.delta}, {"ep", l.ep}, {"ap", l.ap}};
  for (const auto& [k, v] : head) {
    w.key(k);
    w.number(v);
  }
  w.key("relaxation");
  if (l.relaxation) w.string(relaxation_word(*l.relaxation));
  else w.null();
  w.key("sigma_pi");
  w.number(l.sigma_pi);
  w.key("fpk");
  w.number(l.fpk);
  w.key("bonded");
  w.boolean(l.bonded);
  if (l.pretension) {
    const auto& b = *l.pretension;
    const bool bilinear = b.law.kind == vlx_model::prestress::BondLaw::Kind::Bilineaire;
    w.key("pretension");
    w.begin_object();
    w.key("state");
    w.string(bench_state_word(b.state));
    w.key("law");
    w.string(bond_law_word(b.law.kind));
    w.key("lg1");
    w.number(bilinear ? b.law.lg1 : 0.0);
    w.key("alpha");
    w.number(bilinear ? b.law.alpha : 0.0);
    w.key("l_bt");
    w.number(b.l_bt);
    w.key("origin_transfer");
    w.boolean(b.origin_transfer);
    w.key("origin_offset");
    w.number(b.origin_offset);
    w.key("extremity_transfer");
    w.boolean(b.extremity_transfer);
    w.key("extremity_offset");
    w.number(b.extremity_offset);
    w.end_object();
  }
  w.end_object();
  w.key("t0");
  w.number(t.t0);
  w.key("manual_loss_credit");
  w.number(t.manual_loss_credit);
  w.end_object();
}

template <class T, class F>
void write_list(JsonWriter& w, const char* key, const std::vector<T>& items, F&& write_item) {
  w.key(key);
  w.begin_array();
  for (const T& item : items) write_item(item);
  w.end_array();
}

}  // namespace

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
  return Unit{};
}

vlx_base::Result<std::string, IoError> snapshot_to_json(const ph::PhasingSnapshot& s, Provenance provenance) {
  if (auto r = check_snapshot_finite(s); !r) return Err{std::move(r).error()};
  for (const auto& [node, sup] : s.support_overrides)
    if (!std::holds_alternative<vlx_model::SupportRigid>(sup.kind) || sup.rot_alpha)
      return Err{IoError::model(vlx_text::format(
          "snapshot support override on node {} is not an axis-aligned Rigid support — the v2 snapshot schema "
          "cannot represent it",
          node))};

  std::string out;
  // About 30 bytes per number, four states besides the etats.
  const size_t per_case = 2 * s.acc.u_full.size() + 40 * s.acc.bar_forces.size();
  out.reserve(30 * per_case * (4 + s.etats.size()) + 4096);
  JsonWriter w(out);
  w.begin_object();
  write_schema_version_field(w, kSnapshotSchemaVersion);
  write_provenance_field(w, provenance);
  w.key("label");
  w.string(s.label);
  w.key("model_fingerprint");
  w.unsigned_integer(s.model_fingerprint);
  w.key("concrete_fingerprint");
  w.unsigned_integer(s.concrete_fingerprint);
  w.key("t0_start");
  w.number(s.t0_start);
  w.key("date");
  w.number(s.date);
  w.key("shr_prev");
  w.number(s.shr_prev);
  write_list(w, "active_bars", s.active_bars, [&](int64_t id) { w.integer(id); });
  write_list(w, "active_supports", s.active_supports, [&](int64_t id) { w.integer(id); });
  write_list(w, "bar_t0", s.bar_t0, [&](const std::pair<int64_t, double>& c) {
    w.begin_object();
    w.key("bar");
    w.integer(c.first);
    w.key("t0");
    w.number(c.second);
    w.end_object();
  });
  write_list(w, "live_tendons", s.live_tendons, [&](const ph::LiveTendon& t) { write_tendon(w, t); });
  write_list(w, "hinges", s.hinges, [&](const ph::PhaseHinge& h) {
    w.begin_object();
    w.key("bar");
    w.integer(h.bar);
    w.key("end");
    w.string(bar_end_word(h.end));
    w.key("ry");
    w.boolean(h.ry);
    w.key("rz");
    w.boolean(h.rz);
    w.key("closed");
    w.boolean(h.closed);
    w.end_object();
  });
  w.key("acc");
  write_case(w, s.acc);
  write_list(w, "etats", s.etats, [&](const std::pair<std::string, CaseResult>& e) {
    w.begin_object();
    w.key("label");
    w.string(e.first);
    w.key("state");
    write_case(w, e.second);
    w.end_object();
  });
  write_list(w, "support_overrides", s.support_overrides,
             [&](const std::pair<int64_t, vlx_model::Support>& o) {
               w.begin_object();
               w.key("node");
               w.integer(o.first);
               w.key("blocked");
               w.begin_array();
               for (bool b : o.second.blocked) w.boolean(b);
               w.end_array();
               w.end_object();
             });
  w.key("ledger_g");
  write_case(w, s.ledger_g);
  w.key("ledger_po");
  write_case(w, s.ledger_po);
  w.key("ledger_dp");
  write_case(w, s.ledger_dp);
  w.key("ledger_invalidated_by");
  if (s.ledger_invalidated_by) w.string(*s.ledger_invalidated_by);
  else w.null();
  write_list(w, "placements", s.placements, [&](const ph::PlacementRecord& p) {
    w.begin_object();
    w.key("node");
    w.integer(p.node);
    w.key("mode");
    w.string(placement_mode_word(p.mode));
    w.key("rule");
    w.string(repercussion_rule_word(p.rule));
    w.key("offset");
    write_numbers(w, p.offset.data(), 6);
    w.key("from");
    if (p.carrier) w.integer(*p.carrier);
    else w.null();
    w.end_object();
  });
  write_list(w, "section_overrides", s.section_overrides, [&](const std::pair<int64_t, int64_t>& o) {
    w.begin_object();
    w.key("bar");
    w.integer(o.first);
    w.key("section");
    w.integer(o.second);
    w.end_object();
  });
  write_list(w, "section_stages", s.section_stages, [&](const ph::SectionStage& st) {
    w.begin_object();
    w.key("bar");
    w.integer(st.bar);
    w.key("old_section");
    w.integer(st.old_section);
    w.key("new_section");
    w.integer(st.new_section);
    w.key("date");
    w.number(st.date);
    w.key("locked_f_local");
    write_numbers(w, st.locked_f_local.data(), 12);
    w.key("locked_d_local");
    write_numbers(w, st.locked_d_local.data(), 12);
    w.end_object();
  });
  write_list(w, "active_cables", s.active_cables, [&](const std::pair<int64_t, double>& c) {
    w.begin_object();
    w.key("cable");
    w.integer(c.first);
    w.key("l0");
    w.number(c.second);
    w.end_object();
  });
  w.end_object();
  return out;
}

}  // namespace vlx_io
