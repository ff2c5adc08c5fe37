// The phasing snapshot text: write-read-write identity on a snapshot with
// every record, the writer's refusals, the reader's refusals with their
// places and precedence, and a mutation sweep that must only ever yield
// errors of the JSON or model kinds.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "io/snapshot_json.hpp"
#include "model/force_flow.hpp"

namespace {

namespace ph = vlx_analysis::phasing;
namespace ps = vlx_model::prestress;
using vlx_analysis::statics::BarForces;
using vlx_analysis::statics::CaseResult;
using vlx_io::IoError;
using vlx_io::snapshot_from_json;
using vlx_io::snapshot_to_json;

CaseResult state(double base, bool with_bar) {
  CaseResult c;
  c.case_id = -1;
  c.non_superposable = true;
  for (int i = 0; i < 12; ++i) {
    c.u_full.push_back(base * (i - 5) * 1e-4);
    c.reactions.push_back(i % 3 == 0 ? base * 1e3 : 0.0);
  }
  if (with_bar) {
    BarForces b;
    b.bar = 7;
    b.length = 12.5;
    for (int k = 0; k < 12; ++k) {
      b.f_local[k] = base * (k + 1) * 1.5e5;
      b.d_local[k] = base * (k - 6) * 1e-6;
    }
    b.eiy = 2.1e9, b.eiz = 3.3e9, b.gasy = 1e8, b.gasz = 1.25e8;
    for (int k = 0; k < 9; ++k) b.span_load[k] = -k * 250.0;
    c.bar_forces.push_back(b);
  }
  return c;
}

ph::LiveTendon tendon(int64_t bar, bool bond, bool bilinear) {
  ph::LiveTendon t;
  t.tendon = ps::Tendon{bar, 0.1, -0.35, 0.12, 2.4e6, {}};
  t.losses.p0 = 2.6e6, t.losses.mu = 0.19, t.losses.alpha = 0.3, t.losses.k = 0.002, t.losses.s = 12.5;
  t.losses.delta = 0.006, t.losses.ep = 1.95e11, t.losses.ap = 0.0018, t.losses.sigma_pi = 1.4e9;
  t.losses.fpk = 1.86e9;
  t.losses.relaxation = 2;
  t.losses.bonded = false;
  if (bond) {
    ps::PretensionBond b;
    b.state = ps::BenchState::OnBench;
    b.law = bilinear ? ps::BondLaw::bilineaire(0.4, 0.6) : ps::BondLaw::parabol();
    b.l_bt = 0.9, b.origin_transfer = true, b.origin_offset = 0.25, b.extremity_transfer = false;
    b.extremity_offset = 0.0;
    t.losses.pretension = b;
  }
  t.t0 = 28.0;
  t.manual_loss_credit = 1250.5;
  return t;
}

// Every record filled, awkward texts and the largest fingerprint.
ph::PhasingSnapshot full_snapshot() {
  ph::PhasingSnapshot s;
  s.label = "pier \"P2\" \\ cast\tday\n\xc3\xa9t\xc3\xa9";
  s.model_fingerprint = std::numeric_limits<uint64_t>::max();
  s.concrete_fingerprint = 0x0123456789abcdefULL;
  s.t0_start = 0.0, s.date = 90.5, s.shr_prev = -1.2345678901234567e-4;
  s.active_bars = {-2, 0, 7};
  s.active_supports = {1, 3};
  s.bar_t0 = {{-2, 0.0}, {0, 14.0}, {7, 28.0}};
  s.live_tendons = {tendon(7, true, true), tendon(0, false, false), tendon(-2, true, false)};
  s.live_tendons[1].losses.relaxation.reset();
  s.hinges = {{4, true, false, ph::BarEnd::Origin, false}, {4, false, true, ph::BarEnd::Extremity, true}};
  s.acc = state(1.0, true);
  s.etats = {{"after \"deck\"", state(0.5, true)}, {"", state(0.25, false)}};
  vlx_model::Support sup;
  sup.node = 3;
  sup.blocked = {true, false, true, false, false, true};
  s.support_overrides = {{3, sup}};
  s.ledger_g = state(0.7, true);
  s.ledger_po = state(0.2, true);
  s.ledger_dp = state(0.1, true);
  s.ledger_invalidated_by = "Deactivate";
  s.placements = {{5, ph::PlacementMode::Rel, ph::RepercussionRule::RigidLever, {1e-3, 0, -2e-3, 0, 1e-16, 0}, 4},
                  {6, ph::PlacementMode::Abs, ph::RepercussionRule::QvdCompat, {}, std::nullopt}};
  s.section_overrides = {{0, 2}, {7, 3}};
  ph::SectionStage st;
  st.bar = 7, st.old_section = 1, st.new_section = 3, st.date = 60.0;
  for (int k = 0; k < 12; ++k) st.locked_f_local[k] = k * 1e4, st.locked_d_local[k] = -k * 1e-5;
  s.section_stages = {st, st};
  s.active_cables = {{11, 150.25}, {12, 1e-6}};
  return s;
}

// The smallest snapshot: zero state on one bar, no lists.
ph::PhasingSnapshot bare_snapshot() {
  ph::PhasingSnapshot s;
  s.label = "s";
  s.acc = state(0.0, true);
  s.ledger_g = s.ledger_po = s.ledger_dp = s.acc;
  return s;
}

std::string write(const ph::PhasingSnapshot& s, vlx_io::Provenance p = {"vlx-py 1.2.1", "s"}) {
  auto t = snapshot_to_json(s, std::move(p));
  EXPECT_TRUE(t.ok()) << t.error().message();
  return t.ok() ? *t : std::string();
}

// The text on one line, without any white space outside strings.
std::string compact(const std::string& text) {
  std::string out;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      out.push_back(c);
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == ' ' || c == '\n') continue;
    if (c == '"') in_string = true;
    out.push_back(c);
  }
  return out;
}

// A compact text without its digest: what a text edited by hand reads as.
std::string by_hand(std::string text) {
  const size_t at = text.rfind(",\"digest\":");
  EXPECT_NE(at, std::string::npos);
  if (at != std::string::npos) text.erase(at, text.size() - 1 - at);
  return text;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

std::string error_of(const std::string& text) {
  auto r = snapshot_from_json(text);
  return r.ok() ? std::string("(read)") : r.error().message();
}

TEST(SnapshotJson, WriteReadWriteGivesTheSameSnapshotAndBytes) {
  for (const ph::PhasingSnapshot& s : {full_snapshot(), bare_snapshot()}) {
    const std::string text = write(s, {"gen \"x\"", "note\twith tab"});
    auto back = snapshot_from_json(text);
    ASSERT_TRUE(back.ok()) << back.error().message();
    EXPECT_EQ(back->snapshot, s);
    EXPECT_EQ(back->provenance, (vlx_io::Provenance{"gen \"x\"", "note\twith tab"}));
    EXPECT_EQ(write(back->snapshot, back->provenance), text);
  }
  const std::string text = write(full_snapshot());
  EXPECT_NE(text.find("\"model_fingerprint\": 18446744073709551615,"), std::string::npos);
  EXPECT_NE(text.find("\"label\": \"pier \\\"P2\\\" \\\\ cast\\tday\\n\xc3\xa9t\xc3\xa9\""), std::string::npos);
  EXPECT_EQ(text.front(), '{');
  EXPECT_EQ(text.back(), '}');
}

// A state whose bar 7 carries a strand's force read along it as one record
// (two pieces: the transmission zone's ramp, then the force after its
// losses on a parabolic drape), taken off in the plane of local
// (0, 0.6, -0.8), beside a point force.
ph::PhasingSnapshot flow_snapshot() {
  ph::PhasingSnapshot s = bare_snapshot();
  auto flow = std::make_shared<vlx_model::ForceFlow>();
  flow->force = 2.4e6, flow->length = 12.5;
  flow->f_origin = 0.0, flow->f_extremity = 0.9375;
  flow->e_origin = -0.25, flow->e_extremity = -0.25, flow->e_largest = 0.55;
  const vlx_model::FlowPoly e{-0.25, -1.2, 1.2, 0, 0, 0};
  const auto times_e = [&](const vlx_model::FlowPoly& f) {
    vlx_model::FlowPoly m{};
    for (size_t i = 0; i < 3; ++i)
      for (size_t j = 0; j < 3; ++j) m[i + j] += f[i] * e[j];
    return m;
  };
  const vlx_model::FlowPoly ramp{0.0, 1.0 / 0.072, 0, 0, 0, 0}, after{0.99, -0.0525, 0, 0, 0, 0};
  flow->pieces = {{0.0, 0.072, ramp, times_e(ramp)}, {0.072, 1.0, after, times_e(after)}};
  flow->settle();
  vlx_analysis::statics::SpanBar b;
  b.bar = 0;
  vlx_analysis::statics::SpanAction point;
  point.lo = point.hi = 0.3;
  point.c[3] = -2.5e4;
  vlx_analysis::statics::SpanAction record;
  record.kind = vlx_analysis::statics::SpanAction::Kind::Flow;
  record.lo = 0.0, record.hi = 1.0;
  record.c[0] = -1.0, record.c[1] = -0.6, record.c[2] = 0.8;
  record.flow = flow;
  b.actions = {point, record};
  s.acc.spans.bars.push_back(b);
  return s;
}

TEST(SnapshotJson, ForceFlowRecordsWriteAndReadBack) {
  const ph::PhasingSnapshot s = flow_snapshot();
  const std::string text = write(s);
  auto back = snapshot_from_json(text);
  ASSERT_TRUE(back.ok()) << back.error().message();
  EXPECT_EQ(back->snapshot, s);
  const auto& actions = back->snapshot.acc.spans.bars.at(0).actions;
  ASSERT_EQ(actions.size(), 2u);
  ASSERT_TRUE(actions[1].flow);
  // Read back with its running integrals formed again.
  EXPECT_EQ(actions[1].flow->f_before, s.acc.spans.bars[0].actions[1].flow->f_before);
  EXPECT_EQ(write(back->snapshot), text);

  const std::string t = by_hand(compact(text));
  // A flow without its record, a record on another kind, pieces out of order.
  const std::string no_record = replaced(t, ",\"flow\":{", ",\"flox\":{");
  EXPECT_NE(error_of(no_record).find("a force flow action without its record"), std::string::npos) << error_of(no_record);
  const std::string on_load = replaced(t, "\"kind\":\"flow\"", "\"kind\":\"load\"");
  EXPECT_NE(error_of(on_load).find("a force flow action without its record, or a record on another action"),
            std::string::npos)
      << error_of(on_load);
  const std::string disordered = replaced(t, "\"lo\":0.072", "\"lo\":0.08");
  EXPECT_NE(error_of(disordered).find("a force flow's piece [0.08, 1] out of order along its bar"), std::string::npos)
      << error_of(disordered);
}

// A save point right after the first calls of a tendon over several bars
// and the first pieces of a strand drawn bar by bar holds both, so that a run
// resumed from it does not go on with them; read back under the save point's
// label, the strand's bar left to the model.
TEST(SnapshotJson, OpenTendonAndStrandWriteAndReadBack) {
  ph::PhasingSnapshot s = full_snapshot();
  const ph::LiveTendon post = tendon(3, false, false), strand = tendon(5, true, true);
  s.open_tendons = {ph::OpenTendon{post.tendon, post.losses, 2.6e6, -1, s.label}};
  s.open_strand = ph::OpenStrand{strand.tendon, strand.losses, 2.4e6, {}, 17, 3, s.label, std::nullopt};
  const std::string text = write(s);
  auto back = snapshot_from_json(text);
  ASSERT_TRUE(back.ok()) << back.error().message();
  EXPECT_EQ(back->snapshot, s);
  EXPECT_EQ(write(back->snapshot), text);
  // One open tendon keeps the key it always had; a strand of one end, no first.
  EXPECT_NE(text.find("\"open_tendon\""), std::string::npos);
  EXPECT_EQ(text.find("\"open_tendons\""), std::string::npos);
  EXPECT_EQ(text.find("\"first\""), std::string::npos);
  // Several tendons written in turn, and a strand with its first piece too.
  ph::PhasingSnapshot several = s;
  several.open_tendons.push_back(ph::OpenTendon{post.tendon, post.losses, 2.1e6, 1, s.label});
  several.open_strand->first = ph::StrandEnd{strand.tendon, strand.losses, 2.3e6, {}, 12};
  const std::string both = write(several);
  EXPECT_NE(both.find("\"open_tendons\""), std::string::npos);
  auto again = snapshot_from_json(both);
  ASSERT_TRUE(again.ok()) << again.error().message();
  EXPECT_EQ(again->snapshot, several);
  EXPECT_EQ(write(again->snapshot), both);
  // Without them a save point writes neither key: its text is as before.
  EXPECT_EQ(write(full_snapshot()).find("\"open_"), std::string::npos);
  const std::string t = by_hand(compact(text));
  const std::string none = replaced(t, "\"pieces\":3", "\"pieces\":0");
  EXPECT_NE(error_of(none).find("snapshot open_strand has 0 pieces (at least 1)"), std::string::npos)
      << error_of(none);
}

TEST(SnapshotJson, OptionalRecordsAndTheirAbsentForms) {
  const std::string text = write(full_snapshot());
  // A tendon without bond writes no "pretension" key; one without class writes null.
  EXPECT_NE(text.find("\"relaxation\": null"), std::string::npos);
  EXPECT_EQ(text.find("\"pretension\": null"), std::string::npos);
  EXPECT_NE(text.find("\"rule\": \"qvd_compat_plain_copy\""), std::string::npos);
  EXPECT_NE(text.find("\"from\": null"), std::string::npos);
  const std::string bare = write(bare_snapshot());
  EXPECT_NE(bare.find("\"hinges\": [],"), std::string::npos);
  EXPECT_NE(bare.find("\"ledger_invalidated_by\": null,"), std::string::npos);
  EXPECT_NE(bare.find("\"active_cables\": [],\n  \"digest\": "), std::string::npos);

  // Absent optional keys of a re-laid-out text read as their defaults: a
  // parabolic bond's lg1 is dropped, a bilinear one without lg1/alpha reads 0.
  std::string t = by_hand(compact(write(full_snapshot())));
  t = replaced(t, "\"manual_loss_credit\":1250.5", "\"manual_loss_credit\":1250.5,\"extra\":[1,{\"a\":null}]");
  t = replaced(t, "\"law\":\"bilineaire\",\"lg1\":0.4,\"alpha\":0.6,", "\"law\":\"bilineaire\",");
  t = replaced(t, "\"law\":\"parabol\",\"lg1\":0.0,", "\"law\":\"parabol\",\"lg1\":2.5,");
  auto r = snapshot_from_json(t);
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(r->snapshot.live_tendons[0].losses.pretension->law, ps::BondLaw::bilineaire(0.0, 0.0));
  EXPECT_EQ(r->snapshot.live_tendons[2].losses.pretension->law, ps::BondLaw::parabol());
}

TEST(SnapshotJson, ArrayFormsOfTheRecords) {
  std::string t = by_hand(compact(write(bare_snapshot())));
  t = replaced(t, "\"hinges\":[]", "\"hinges\":[[4,\"origin\",true,false,false]]");
  t = replaced(t, "\"placements\":[]", "\"placements\":[[9,\"abs\",\"rigid_lever\",[1,2,3,4,5,6],null]]");
  t = replaced(t, "\"live_tendons\":[]",
               "\"live_tendons\":[[3,0,0,0,1e6,[1,0,0,0,0,0,0,0,null,0,0],28]]");
  auto r = snapshot_from_json(t);
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(r->snapshot.hinges, (std::vector<ph::PhaseHinge>{{4, true, false, ph::BarEnd::Origin, false}}));
  EXPECT_EQ(r->snapshot.placements[0].offset[1], 2.0);
  EXPECT_FALSE(r->snapshot.placements[0].carrier);
  EXPECT_TRUE(r->snapshot.live_tendons[0].losses.bonded);
  EXPECT_FALSE(r->snapshot.live_tendons[0].losses.pretension);
  EXPECT_NE(write(r->snapshot).find("\"offset\": [\n        1.0,\n        2.0,"), std::string::npos);
}

TEST(SnapshotJson, WriterRefusals) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::string non_finite =
      "model error: snapshot contains a non-finite value (NaN/Inf) — JSON cannot carry it losslessly, and a "
      "non-finite phasing state is not resumable";
  using Edit = void (*)(ph::PhasingSnapshot&, double);
  const std::vector<std::pair<const char*, Edit>> places = {
      {"shr_prev", [](ph::PhasingSnapshot& s, double v) { s.shr_prev = v; }},
      {"bar clock", [](ph::PhasingSnapshot& s, double v) { s.bar_t0[1].second = v; }},
      {"tendon force", [](ph::PhasingSnapshot& s, double v) { s.live_tendons[1].tendon.force = v; }},
      {"bond l_bt", [](ph::PhasingSnapshot& s, double v) { s.live_tendons[0].losses.pretension->l_bt = v; }},
      {"acc u_full", [](ph::PhasingSnapshot& s, double v) { s.acc.u_full[3] = v; }},
      {"etat span_load",
       [](ph::PhasingSnapshot& s, double v) {
         auto load = s.etats[0].second.bar_forces.span_load(0);
         load[8] = v;
         s.etats[0].second.bar_forces.set_span_load(0, load);
       }},
      {"ledger_dp reactions", [](ph::PhasingSnapshot& s, double v) { s.ledger_dp.reactions[0] = v; }},
      {"placement offset", [](ph::PhasingSnapshot& s, double v) { s.placements[1].offset[5] = v; }},
      {"section stage", [](ph::PhasingSnapshot& s, double v) { s.section_stages[1].locked_d_local[11] = v; }},
      {"cable l0", [](ph::PhasingSnapshot& s, double v) { s.active_cables[1].second = v; }},
  };
  for (const auto& [what, edit] : places)
    for (double bad : {nan, -inf}) {
      ph::PhasingSnapshot s = full_snapshot();
      edit(s, bad);
      auto r = snapshot_to_json(s, {});
      ASSERT_FALSE(r.ok()) << what;
      EXPECT_EQ(r.error().kind(), IoError::Kind::Model);
      EXPECT_EQ(r.error().message(), non_finite) << what;
    }

  const std::string override_text =
      "model error: snapshot support override on node -3 is not a rigid support — a save point holds rigid support "
      "replacements only";
  ph::PhasingSnapshot s = full_snapshot();
  vlx_model::Support elastic;
  elastic.node = -3;
  elastic.kind = vlx_model::SupportElasticDiag{};
  s.support_overrides.insert(s.support_overrides.begin(), {-3, elastic});
  EXPECT_EQ(snapshot_to_json(s, {}).error().message(), override_text);
  s.support_overrides[0].second.kind = vlx_model::SupportUnilateral{};
  EXPECT_EQ(snapshot_to_json(s, {}).error().message(), override_text);
  // A rigid support replaced on turned axes keeps its turn.
  s.support_overrides[0].second.kind = vlx_model::SupportRigid{};
  s.support_overrides[0].second.rot_alpha = 0.6;
  {
    auto text = snapshot_to_json(s, {});
    ASSERT_TRUE(text.ok());
    auto back = snapshot_from_json(text.value());
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value().snapshot.support_overrides[0].second, s.support_overrides[0].second);
  }
  s.support_overrides[0].second.rot_alpha = nan;
  EXPECT_EQ(snapshot_to_json(s, {}).error().message(), non_finite);
  s.support_overrides[0].second.rot_alpha = 0.6;
  s.acc.u_full[0] = nan;  // the scan runs before the override rule
  EXPECT_EQ(snapshot_to_json(s, {}).error().message(), non_finite);
}

TEST(SnapshotJson, ReaderRefusalsWithPlacesAndPrecedence) {
  const std::string t = compact(write(full_snapshot()));
  auto col_after = [&](const std::string& text, const std::string& needle) {
    return std::to_string(text.find(needle) + needle.size());
  };
  const std::string J = "JSON error: ", M = "model error: ";
  struct Case {
    std::string text, expected;
  };
  std::vector<Case> cases;
  auto add = [&](std::string text, std::string expected) { cases.push_back({std::move(text), std::move(expected)}); };

  // JSON stage.
  add("", J + "EOF while parsing a value at line 1 column 0");
  add("{", J + "EOF while parsing an object at line 1 column 1");
  add(t.substr(0, t.find("\"u_full\":[") + 12), J + "EOF while parsing a list at line 1 column " +
                                                    std::to_string(t.find("\"u_full\":[") + 12));
  add("7", J + "invalid type: integer `7`, expected struct PhasingSnapshotDto at line 1 column 1");
  add(t + "}", J + "trailing characters at line 1 column " + std::to_string(t.size() + 1));
  {
    std::string m = replaced(t, "\"acc\":{", "\"acd\":{");
    add(m, J + "missing field `acc` at line 1 column " + std::to_string(m.size()));
    std::string both = replaced(replaced(m, "\"schema_version\":2", "\"schema_version\":3"), "\"etats\":", "\"etatz\":");
    add(both, J + "missing field `acc` at line 1 column " + std::to_string(both.size()));
  }
  {
    std::string m = replaced(t, "\"model_fingerprint\":18446744073709551615", "\"model_fingerprint\":-1");
    add(m, J + "invalid value: integer `-1`, expected u64 at line 1 column " + col_after(m, "\"model_fingerprint\":-1"));
  }
  {
    std::string m = replaced(t, "\"date\":90.5", "\"date\":1e999");
    add(m, J + "number out of range at line 1 column " + col_after(m, "\"date\":1e999"));
  }
  {
    std::string m = replaced(t, "\"label\":\"pier", "\"label\":\"x\",\"label\":\"pier");
    add(m, J + "duplicate field `label` at line 1 column " + col_after(m, "\"x\",\"label\""));
  }
  {
    std::string m = replaced(t, "\"hinges\":[", "\"hinges\":null,\"h\":[");
    add(m, J + "invalid type: null, expected a sequence at line 1 column " + col_after(m, "\"hinges\":null"));
  }
  {
    std::string m = replaced(t, "\"end\":\"origin\"", "\"end\":1");
    add(m, J + "invalid type: integer `1`, expected a string at line 1 column " + col_after(m, "\"end\":1"));
  }
  {
    std::string m = replaced(t, "\"blocked\":[true,false,true,false,false,true]", "\"blocked\":[true,false,true,false,false]");
    add(m, J + "invalid length 5, expected an array of length 6 at line 1 column " +
               col_after(m, "\"blocked\":[true,false,true,false,false]"));
    m = replaced(t, "\"blocked\":[true,false,true,false,false,true]", "\"blocked\":[true,false,true,false,false,true,true]");
    add(m, J + "invalid length 7, expected an array of length 6 at line 1 column " +
               col_after(m, "\"blocked\":[true,false,true,false,false,true,true]"));
  }
  {
    const std::string f = "\"f_local\":[150000.0,";
    std::string m = replaced(t, f, "\"f_local\":[");
    add(m, J + "invalid length 11, expected an array of length 12 at line 1 column " +
               std::to_string(m.find("]", m.find("\"f_local\":[")) + 1));
  }
  add("[2,[\"g\",\"n\"],\"s\",1,2,0,0,0,[],[],[],[],[]]",
      J + "invalid length 13, expected struct PhasingSnapshotDto with 24 elements at line 1 column 42");
  add("[2,[\"g\",\"n\"],\"s\",1,2,0,0,0,[],[],[],[]]",
      J + "invalid length 13, expected struct PhasingSnapshotDto with 24 elements at line 1 column 39");
  add("{\"provenance\":{\"generator\":\"g\"}}", J + "missing field `note` at line 1 column 31");

  // Check stage, in its order.
  add(replaced(t, "\"schema_version\":2", "\"schema_version\":3"),
      M + "save point format version 3 is newer than this version reads (2)");
  add(replaced(t, "\"schema_version\":2", "\"schema_version\":1"),
      M + "save point format version 1 predates the origin ledgers (format 2): the S(G)/S(Po)/S(DeltaP) split "
          "cannot be rebuilt from the accumulated state — run the timeline to its SAUVER again with this version");
  add(replaced(replaced(t, "\"active_bars\":[-2,0,7]", "\"active_bars\":[5,5]"), "\"ledger_g\":", "\"ledger_x\":"),
      M + "snapshot active_bars is not strictly ascending (canonical form violated)");
  add(replaced(t, "\"active_supports\":[1,3]", "\"active_supports\":[3,1]"),
      M + "snapshot active_supports is not strictly ascending (canonical form violated)");
  add(replaced(t, "{\"bar\":0,\"t0\":14.0}", "{\"bar\":-2,\"t0\":14.0}"),
      M + "snapshot bar_t0 is not strictly ascending by bar id (canonical form violated)");
  add(replaced(replaced(t, "{\"bar\":0,\"section\":2}", "{\"bar\":9,\"section\":2}"), "\"end\":\"origin\"",
               "\"end\":\"Origin\""),
      M + "snapshot section_overrides is not strictly ascending by bar id (canonical form violated)");
  add(replaced(replaced(t, "\"end\":\"origin\"", "\"end\":\"Origin\""), "\"node\":5,", "\"node\":8,"),
      M + "snapshot: unknown bar end 'Origin' (expected origin / extremity)");
  add(replaced(t, "\"end\":\"extremity\"", "\"end\":\"origin\""),
      M + "snapshot hinges is not strictly ascending by (bar, end) (canonical form violated)");
  add(replaced(t, "\"mode\":\"rel\",\"rule\":\"rigid_lever\"", "\"mode\":\"REL\",\"rule\":\"lever\""),
      M + "snapshot: unknown placement mode 'REL' (expected rel / abs)");
  add(replaced(t, "\"rule\":\"qvd_compat_plain_copy\"", "\"rule\":\"qvd_compat\""),
      M + "snapshot: unknown repercussion rule 'qvd_compat' (expected rigid_lever / qvd_compat_plain_copy)");
  add(replaced(t, "\"node\":5,", "\"node\":8,"),
      M + "snapshot placements is not strictly ascending by node (canonical form violated)");
  add(replaced(replaced(t, "\"class2_low_relaxation\"", "\"class9\""), "\"on_bench\"", "\"bench\""),
      M + "snapshot: unknown relaxation class 'class9' (expected class1_ordinary / class2_low_relaxation / "
          "class3_bars)");
  add(replaced(replaced(t, "\"on_bench\"", "\"bench\""), "\"bilineaire\"", "\"bilinear\""),
      M + "snapshot: unknown pretension bench state 'bench' (expected on_bench / transferred)");
  add(replaced(t, "\"bilineaire\"", "\"bilinear\""),
      M + "snapshot: unknown pretension bond law 'bilinear' (expected lineaire / parabol / bilineaire)");
  add(replaced(t, "{\"cable\":11,", "{\"cable\":13,"),
      M + "snapshot active_cables is not strictly ascending by cable id (canonical form violated)");
  add(replaced(t, "\"ledger_po\":{", "\"ledger_pp\":{"),
      M + "save point of format version 2 carries no ledger_po ledger (the split of its state by origin) — the file "
          "is corrupted or was edited by hand");
  add(replaced(replaced(replaced(t, "\"ledger_g\":{", "\"lg\":{"), "\"ledger_po\":{", "\"lp\":{"), "\"ledger_dp\":{",
               "\"ld\":{"),
      M + "save point of format version 2 carries no ledger_g ledger (the split of its state by origin) — the file "
          "is corrupted or was edited by hand");
  add(replaced(t, "\"ledger_g\":{", "\"ledger_g\":null,\"lg\":{"),
      M + "save point of format version 2 carries no ledger_g ledger (the split of its state by origin) — the file "
          "is corrupted or was edited by hand");

  for (const Case& c : cases) EXPECT_EQ(error_of(c.text), c.expected) << c.text.substr(0, 200);
}

TEST(SnapshotJson, MutationsYieldOnlyJsonOrModelErrors) {
  const std::vector<std::string> samples = {write(full_snapshot()), compact(write(full_snapshot())),
                                            write(bare_snapshot())};
  auto check = [](const std::string& text) {
    auto r = snapshot_from_json(text);
    if (!r.ok()) {
      const auto k = r.error().kind();
      EXPECT_TRUE(k == IoError::Kind::Json || k == IoError::Kind::Model) << r.error().message();
    } else {
      // What reads must write (non-finite values cannot come out of a read).
      EXPECT_TRUE(snapshot_to_json(r->snapshot, r->provenance).ok());
    }
  };
  for (const std::string& s : samples)
    for (size_t n = 0; n < s.size(); ++n) check(s.substr(0, n));
  std::mt19937_64 rng(12345);
  for (int i = 0; i < 3000; ++i) {
    std::string m = samples[i % samples.size()];
    const int flips = 1 + static_cast<int>(rng() % 4);
    for (int f = 0; f < flips; ++f) m[rng() % m.size()] = static_cast<char>(rng() % 256);
    check(m);
  }
  const std::string deep(100000, '[');
  check(deep);
  check(replaced(compact(samples[0]), "\"label\":", "\"x\":" + deep + ",\"label\":"));
  check(replaced(compact(samples[0]), "\"date\":90.5", "\"date\":1e-99999"));
  check(replaced(compact(samples[0]), "\"date\":90.5", "\"date\":-1e400"));
  check(replaced(compact(samples[0]), "\"date\":90.5", "\"date\":1" + std::string(5000, '0')));
}

}  // namespace
