// Timing of Date events, in two settings.
//
// Held load (the default): on the bench grillage (about 10,000 free DOFs)
// every bar active under a held load, then 50 dates under one creep kernel.
// Prints the mean time per Date and of its stages (building the creep loads
// on the pool, solving them, the deferred losses), the mean time of one charg
// increment on the same run (the cached-increment floor), and a hash of the
// final state, which must not depend on the worker count (VLX_NUM_THREADS;
// bench/phasing_date_bench.sh runs 1, 2, 4 and 8).
//
// --span-by-span: a twin-girder deck cast one 25 m span per stage (the span's
// bars and bearings activated, its weight applied, then, unless --no-dates,
// a date a week later), at 10, 40 and 160 stages, with and without dates.
// Prints the time per stage and its ratio to the 10-stage one, the Date's
// split (creep loads, creep solves with their bookkeeping, sub-steps per
// Date), and for scale one increment on the factored finished deck with an
// imposed strain on every bar (what each sub-step of a Date solves, on the
// part of the deck cast so far).
//
// Not a test: it prints figures.
//
// Usage: phasing_date_bench [one_shot|volterra|kelvin_chain] [--span-by-span] [--stages N,N,...]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/phasing/phasage_run.hpp"
#include "analysis/statics/static_pipeline.hpp"
#include "model/hereditary.hpp"
#include "model/validate.hpp"
#include "pool/pool.hpp"

#include "segmental_deck.hpp"

namespace {

uint64_t hash_state(const vlx_analysis::statics::CaseResult& c) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&](double x) {
    uint64_t b;
    std::memcpy(&b, &x, 8);
    h = (h ^ b) * 1099511628211ull;
  };
  for (double x : c.u_full) mix(x);
  for (size_t b = 0; b < c.bar_forces.size(); ++b)
    for (double x : c.bar_forces.f_local(b)) mix(x);
  return h;
}

vlx_model::creep::TimeDependentConcrete bench_law() {
  vlx_model::creep::TimeDependentConcrete law;
  law.fck = 40.0;
  law.rh = 70.0;
  return law;
}

ph::CreepKernel kernel_of(const std::string& word, const vlx_model::creep::TimeDependentConcrete& law) {
  if (word == "volterra") return ph::CreepKernel::volterra();
  if (word == "kelvin_chain") return *ph::CreepKernel::kelvin_chain_for(law);
  return ph::CreepKernel::one_shot();
}

// One span-by-span timeline of `stages` stages.
struct SpanRun {
  double seconds = 0.0;
  ph::DateStageTimes dates;
  uint64_t builds = 0;
  uint64_t hash = 0;
};

std::vector<vlx_model::Load> span_weight(const Deck& d, size_t span) {
  std::vector<vlx_model::Load> loads;
  for (Id b : d.span_bars[span]) {
    vlx_model::BarUniform w;
    w.bar = b;
    w.wz = -25.0e3;
    loads.push_back(w);
  }
  return loads;
}

Deck span_deck(int stages) {
  Options o;
  o.girders = 2;
  o.lines = 10 * stages + 1;
  return deck(o);
}

SpanRun span_by_span(const std::string& word, int stages, bool dates) {
  const auto law = bench_law();
  const Deck d = span_deck(stages);
  auto run = ph::PhasageRun::make(d.model, law, kernel_of(word, law), 28.0);
  if (!run) {
    std::fprintf(stderr, "%s\n", run.error().message().c_str());
    std::exit(1);
  }
  std::vector<ph::PhaseEvent> events;
  for (size_t s = 0; s < d.span_bars.size(); ++s) {
    events.push_back(ph::events::Activate{d.span_bars[s], d.span_supports[s]});
    events.push_back(ph::events::Charg{span_weight(d, s)});
    if (dates) events.push_back(ph::events::Date{28.0 + 7.0 * static_cast<double>(s + 1)});
  }
  SpanRun out;
  const auto t0 = Clock::now();
  for (const auto& e : events)
    if (auto r = run->apply(e); !r) {
      std::fprintf(stderr, "%s\n", r.error().message().c_str());
      std::exit(1);
    }
  out.seconds = seconds_since(t0);
  out.dates = run->date_stage_times();
  out.builds = run->ctx().working_model_builds();
  out.hash = hash_state(run->state().acc);
  return out;
}

// One increment on the factored finished deck: an imposed strain on every
// bar, solved and recovered as a Date's sub-step solves its creep.
double finished_deck_increment(int stages) {
  const Deck d = span_deck(stages);
  auto index = vlx_model::validate(d.model);
  if (!index) std::exit(1);
  auto pipeline = vlx_analysis::statics::StaticPipeline::build_prevalidated(d.model, std::move(index).value());
  if (!pipeline) std::exit(1);
  std::vector<vlx_model::LoadCase> cases(1);
  cases[0].id = 1;
  for (const auto& b : d.model.bars) {
    vlx_model::ImposedStrainParabolic l;
    l.bar = b.id;
    l.e0 = {1e-5, 0.0, 2e-6, 0.0};
    l.emid = {2e-5, 0.0, 1e-6, 0.0};
    l.e1 = {1e-5, 0.0, 3e-6, 0.0};
    cases[0].loads.push_back(vlx_model::Load{l});
  }
  double best = 1e30;
  for (int k = 0; k < 5; ++k) {
    const auto t = Clock::now();
    auto r = pipeline->solve_cases_prepared(d.model, cases);
    best = std::min(best, seconds_since(t));
    if (!r) std::exit(1);
  }
  return best;
}

int span_table(const std::string& word, const std::vector<int>& counts) {
  std::printf("span by span, kernel %s, %zu workers: a twin-girder span of 30 bars cast per stage\n", word.c_str(),
              vlx_pool::num_threads());
  std::printf("%7s %6s %9s %10s %9s | %11s %11s %9s %8s | %s\n", "stages", "dates", "total s", "ms/stage",
              "x 10 st.", "creep loads", "creep solve", "substeps", "builds", "hash");
  for (bool dates : {false, true}) {
    double first = 0.0;
    for (int n : counts) {
      const SpanRun r = span_by_span(word, n, dates);
      const double per = r.seconds / n;
      if (first == 0.0) first = per;
      const double nd = std::max<double>(1.0, static_cast<double>(r.dates.dates));
      std::printf("%7d %6s %9.3f %10.3f %9.2f | %8.3f ms %8.3f ms %9.1f %8llu | %016llx\n", n, dates ? "yes" : "no",
                  r.seconds, per * 1e3, per / first, r.dates.creep_loads / nd * 1e3, r.dates.creep_solve / nd * 1e3,
                  static_cast<double>(r.dates.substeps) / nd, static_cast<unsigned long long>(r.builds),
                  static_cast<unsigned long long>(r.hash));
    }
  }
  std::printf("(creep loads, creep solve: per Date; x 10 st.: time per stage over that of the first row)\n");
  const int last = counts.back();
  std::printf("one imposed-strain increment on the factored finished deck of %d spans: %.3f ms\n", last,
              finished_deck_increment(last) * 1e3);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string word = "one_shot";
  bool spans = false;
  std::vector<int> counts{10, 40, 160};
  for (int a = 1; a < argc; ++a) {
    const std::string k = argv[a];
    if (k == "--span-by-span") {
      spans = true;
    } else if (k == "--stages" && a + 1 < argc) {
      counts.clear();
      const std::string list = argv[++a];
      for (size_t at = 0; at <= list.size();) {
        const size_t comma = std::min(list.find(',', at), list.size());
        counts.push_back(std::atoi(list.substr(at, comma - at).c_str()));
        at = comma + 1;
      }
    } else {
      word = k;
    }
  }
  if (spans) {
    for (int n : counts)
      if (n < 1) return 2;
    return span_table(word, counts);
  }
  const auto law = bench_law();
  Options o;
  Deck d = deck(o);
  auto run = ph::PhasageRun::make(d.model, law, kernel_of(word, law), 28.0);
  if (!run) {
    std::fprintf(stderr, "%s\n", run.error().message().c_str());
    return 1;
  }
  std::vector<Id> bars, supports;
  for (const auto& b : d.model.bars) bars.push_back(b.id);
  for (const auto& s : d.model.supports) supports.push_back(s.node);
  if (!run->apply(ph::events::Activate{bars, supports})) return 1;
  std::vector<vlx_model::Load> weight;
  for (const auto& g : d.span_girder_bars)
    for (Id b : g) {
      vlx_model::BarUniform w;
      w.bar = b;
      w.wz = -9.0e3;
      weight.push_back(w);
    }
  if (!run->apply(ph::events::Charg{weight})) return 1;
  // The floor: whole-deck charg increments on the cached working model.
  // The floor's increments stay in the state: its count is part of what the hash covers.
  const int floors = 5;
  auto t0 = Clock::now();
  for (int k = 0; k < floors; ++k)
    if (!run->apply(ph::events::Charg{{}})) return 1;
  std::vector<vlx_model::Load> tiny{weight.front()};
  t0 = Clock::now();
  for (int k = 0; k < floors; ++k)
    if (!run->apply(ph::events::Charg{tiny})) return 1;
  const double floor = seconds_since(t0) / floors;
  const int dates = 50;
  double t = 28.0;
  t0 = Clock::now();
  for (int k = 0; k < dates; ++k) {
    t += 10.0 * (k + 1);
    auto r = run->apply(ph::events::Date{t});
    if (!r) {
      std::fprintf(stderr, "%s\n", r.error().message().c_str());
      return 1;
    }
  }
  const double per_date = seconds_since(t0) / dates;
  const auto& st = run->date_stage_times();
  const double n = static_cast<double>(st.dates);
  std::printf("kernel %s workers %zu bars %zu: date %.2f ms (creep loads %.2f, creep solve %.2f, losses %.2f), "
              "charg floor %.2f ms, ratio %.2f, hash %016llx\n",
              word.c_str(), vlx_pool::num_threads(), d.model.bars.size(), per_date * 1e3, st.creep_loads / n * 1e3,
              st.creep_solve / n * 1e3, st.losses / n * 1e3, floor * 1e3, per_date / floor,
              static_cast<unsigned long long>(hash_state(run->state().acc)));
  return 0;
}
