// Timing of the phasing snapshot writer and reader on the save point of a
// grillage of 41 x 41 nodes (10,086 DOFs on the full layout, 3,280 bars) with
// 20 etat states and every record filled.  Not a test: it prints the best of
// three runs in processor time and the MB/s; bench/snapshot_bench.py times Python's json on
// the same text.
//
// Then a resume: the save point of a segmental grillage deck built span by
// span, loaded and crept, read from its text and restored (the checks a
// restored state passes included), against one solve of its active model
// (validation, assembly, factorisation, one load case and its recovery),
// the two timed in turn; medians of the paired runs and of their ratios.
//
// Usage: snapshot_bench [text_path]   (writes the snapshot text there)
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <fstream>
#include <random>
#include <vector>

#include "analysis/statics/static_pipeline.hpp"
#include "io/snapshot_json.hpp"
#include "model/validate.hpp"

#include "segmental_deck.hpp"

namespace {

namespace ph = vlx_analysis::phasing;

constexpr int kSide = 41;

vlx_analysis::statics::CaseResult state(std::mt19937_64& rng) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  vlx_analysis::statics::CaseResult c;
  c.non_superposable = true;
  const int nodes = kSide * kSide;
  for (int i = 0; i < 6 * nodes; ++i) {
    c.u_full.push_back(u(rng) * 1e-3);
    c.reactions.push_back(i % 7 == 0 ? u(rng) * 1e5 : 0.0);
  }
  for (int b = 0; b < 2 * kSide * (kSide - 1); ++b) {
    vlx_analysis::statics::BarForces f;
    f.bar = b + 1;
    f.length = 2.0;
    for (int k = 0; k < 12; ++k) f.f_local[k] = u(rng) * 1e5, f.d_local[k] = u(rng) * 1e-4;
    f.eiy = 7e8, f.eiz = 7e8, f.gasy = 5e9, f.gasz = 5e9;
    for (int k = 0; k < 9; ++k) f.span_load[k] = k == 2 ? -2.5e4 : 0.0;
    c.bar_forces.push_back(f);
  }
  return c;
}

ph::PhasingSnapshot sample() {
  std::mt19937_64 rng(42);
  ph::PhasingSnapshot s;
  s.label = "deck complete";
  s.model_fingerprint = 0x9e3779b97f4a7c15ULL;
  s.concrete_fingerprint = 0xcbf29ce484222325ULL;
  s.date = 365.0, s.shr_prev = -2.1e-4;
  const int bars = 2 * kSide * (kSide - 1);
  for (int b = 1; b <= bars; ++b) s.active_bars.push_back(b), s.bar_t0.emplace_back(b, (b % 20) * 7.0);
  for (int n = 1; n <= kSide; ++n) s.active_supports.push_back(n);
  for (int b = 1; b <= 40; ++b) {
    ph::LiveTendon t;
    t.tendon = {b, 0.1, -0.4, 0.1, 3e6};
    t.losses.ap = 2e-3, t.losses.ep = 1.95e11, t.losses.relaxation = 2;
    t.t0 = 28.0;
    s.live_tendons.push_back(t);
  }
  s.hinges = {{5, true, false, ph::BarEnd::Origin, true}};
  s.acc = state(rng);
  for (int e = 0; e < 20; ++e) s.etats.emplace_back("etat " + std::to_string(e), state(rng));
  vlx_model::Support sup;
  sup.node = 3;
  sup.blocked = {false, false, true, false, false, false};
  s.support_overrides = {{3, sup}};
  s.ledger_g = state(rng), s.ledger_po = state(rng), s.ledger_dp = state(rng);
  s.placements = {{1700, ph::PlacementMode::Rel, ph::RepercussionRule::RigidLever, {1e-3, 0, 0, 0, 0, 1e-4}, 1}};
  s.section_overrides = {{7, 2}};
  ph::SectionStage st;
  st.bar = 7, st.old_section = 1, st.new_section = 2, st.date = 90.0;
  s.section_stages = {st};
  return s;
}

// Processor time of this process: on a shared machine the wall clock also
// counts the time other processes hold the cores.
double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

template <class F>
double best_of_three(F&& f) {
  double best = 1e300;
  for (int i = 0; i < 3; ++i) {
    const double t0 = cpu_seconds();
    f();
    best = std::min(best, cpu_seconds() - t0);
  }
  return best;
}

// The median of a few values.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

std::vector<vlx_model::Load> span_loads(const Deck& d, size_t span) {
  std::vector<vlx_model::Load> loads;
  for (Id bar : d.span_girder_bars[span]) {
    vlx_model::BarUniform w;
    w.bar = bar;
    w.wz = -9.0e3;
    loads.push_back(w);
  }
  return loads;
}

// The resume of a save point against one solve of the active model; false
// when something fails.
bool time_resume() {
  Options o;
  o.lines = 121;  // 12 spans, 1,210 nodes
  const Deck d = deck(o);
  vlx_model::creep::TimeDependentConcrete law{};
  std::vector<ph::PhaseEvent> events;
  double date = 28.0;
  for (size_t s = 0; s < d.span_bars.size(); ++s) {
    events.push_back(ph::events::Activate{d.span_bars[s], d.span_supports[s]});
    events.push_back(ph::events::Charg{span_loads(d, s)});
    date += 14.0;
    events.push_back(ph::events::Date{date});
    events.push_back(ph::events::Etat{"span " + std::to_string(s)});
  }
  events.push_back(ph::events::Sauver{"deck"});
  auto run = ph::PhasageRun::make(d.model, law, ph::CreepKernel::one_shot(), 28.0);
  if (!run) return std::fprintf(stderr, "%s\n", run.error().message().c_str()), false;
  for (const auto& e : events)
    if (auto r = run->apply(e); !r) return std::fprintf(stderr, "%s\n", r.error().message().c_str()), false;
  const ph::PhasageResult result = std::move(run).value().into_result();
  auto text = vlx_io::snapshot_to_json(result.snapshots.front().second, {"vlx-py 1.2.1", "deck"});
  if (!text) return false;
  std::vector<double> reads, resumes, solves, ratios;
  for (int k = 0; k < 7; ++k) {
    double t0 = cpu_seconds();
    auto snap = vlx_io::snapshot_from_json(*text);
    const double read = cpu_seconds() - t0;
    if (!snap) return std::fprintf(stderr, "%s\n", snap.error().message().c_str()), false;
    t0 = cpu_seconds();
    auto resumed = ph::PhasageRun::resume(d.model, law, snap->snapshot);
    const double resume = cpu_seconds() - t0;
    if (!resumed) return std::fprintf(stderr, "%s\n", resumed.error().message().c_str()), false;
    t0 = cpu_seconds();
    auto index = vlx_model::validate(d.model);
    if (!index) return false;
    auto pipeline = vlx_analysis::statics::StaticPipeline::build_prevalidated(d.model, std::move(index).value());
    if (!pipeline) return false;
    std::vector<vlx_model::LoadCase> cases(1);
    cases[0].id = 1;
    cases[0].loads = span_loads(d, 0);
    auto solved = pipeline->solve_cases_prepared(d.model, cases);
    const double solve = cpu_seconds() - t0;
    if (!solved) return false;
    reads.push_back(read), resumes.push_back(resume), solves.push_back(solve), ratios.push_back(resume / solve);
  }
  std::printf("resume: %zu nodes, %zu bars, text %.1f MB\n", d.model.nodes.size(), d.model.bars.size(),
              static_cast<double>(text->size()) / 1e6);
  std::printf("read the text       %8.4f s\n", median(reads));
  std::printf("restore the state   %8.4f s\n", median(resumes));
  std::printf("one solve           %8.4f s   restore / solve %.2f (median of paired ratios)\n", median(solves),
              median(ratios));
  std::printf("resume_read_seconds %.6f\nresume_restore_seconds %.6f\nresume_solve_seconds %.6f\n", median(reads),
              median(resumes), median(solves));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const ph::PhasingSnapshot s = sample();
  std::string text;
  const double tw = best_of_three([&] { text = *vlx_io::snapshot_to_json(s, {"vlx-py 1.2.1", s.label}); });
  bool same = false;
  const double tr = best_of_three([&] {
    auto r = vlx_io::snapshot_from_json(text);
    same = r.ok() && r->snapshot == s;
  });
  const double mb = static_cast<double>(text.size()) / 1e6;
  std::printf("snapshot: %d nodes (%d DOFs), %zu bars, %zu etats, %.1f MB\n", kSide * kSide, 6 * kSide * kSide,
              s.acc.bar_forces.size(), s.etats.size(), mb);
  std::printf("snapshot_to_json    %8.3f s  %7.1f MB/s\n", tw, mb / tw);
  std::printf("snapshot_from_json  %8.3f s  %7.1f MB/s  (read back %s)\n", tr, mb / tr, same ? "equal" : "DIFFERENT");
  std::printf("writer_seconds %.6f\nreader_seconds %.6f\n", tw, tr);
  if (argc > 1) std::ofstream(argv[1], std::ios::binary) << text;
  const bool resumed = time_resume();
  return same && resumed ? 0 : 1;
}
