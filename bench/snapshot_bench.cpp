// Timing of the phasing snapshot writer and reader on the save point of a
// grillage of 41 x 41 nodes (10,086 DOFs on the full layout, 3,280 bars) with
// 20 etat states and every record filled.  Not a test: it prints the best of
// three runs in processor time and the MB/s; bench/snapshot_bench.py times Python's json on
// the same text.
//
// Usage: snapshot_bench [text_path]   (writes the snapshot text there)
#include <ctime>
#include <cstdio>
#include <fstream>
#include <random>

#include "io/snapshot_json.hpp"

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
  return same ? 0 : 1;
}
