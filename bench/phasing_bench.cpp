// Timing of a segmental phasing timeline on a grillage deck of about 10,000
// free DOFs: span-by-span activations, each followed by tens of load
// increments and recorded states.  Against it, the floor: one increment's load
// case solved on the already factored stiffness of the whole deck (load
// assembly, one triangular solve pair, recovery).  Not a test: it prints the
// mean time per event kind, its ratio to the floor and the working-model
// builds.
//
// Usage: phasing_bench [--girders N] [--lines N] [--per-span N] [--json]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "analysis/phasing/phasage_run.hpp"
#include "analysis/statics/static_pipeline.hpp"
#include "model/validate.hpp"

#include "segmental_deck.hpp"

namespace {

std::vector<vlx_model::Load> increment(const Deck& d, size_t span, int k) {
  const auto& g = d.span_girder_bars[span];
  std::vector<vlx_model::Load> loads;
  vlx_model::BarUniform w;
  w.bar = g[static_cast<size_t>(k) * 7 % g.size()];
  w.wz = -9.0e3;
  loads.push_back(w);
  vlx_model::NodalForce f;
  f.node = d.model.bars[static_cast<size_t>(w.bar) - 1].n2;
  f.fz = -150.0e3;
  loads.push_back(f);
  return loads;
}

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "phasing_bench: %s\n", what.c_str());
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int k = 1; k < argc; ++k) {
    auto next = [&] { return k + 1 < argc ? std::atoi(argv[++k]) : 0; };
    if (!std::strcmp(argv[k], "--girders")) o.girders = next();
    else if (!std::strcmp(argv[k], "--lines")) o.lines = next();
    else if (!std::strcmp(argv[k], "--per-span")) o.per_span = next();
    else if (!std::strcmp(argv[k], "--json")) o.json = true;
    else fail(std::string("unknown option ") + argv[k]);
  }
  const Deck d = deck(o);
  const vlx_model::creep::TimeDependentConcrete law{};

  std::vector<ph::PhaseEvent> events;
  size_t activations = 0;
  for (size_t s = 0; s < d.span_bars.size(); ++s) {
    events.push_back(ph::events::Activate{d.span_bars[s], d.span_supports[s]});
    ++activations;
    for (int k = 0; k < o.per_span; ++k) {
      events.push_back(ph::events::Charg{increment(d, s, k)});
      events.push_back(ph::events::Etat{"s" + std::to_string(s) + "." + std::to_string(k)});
    }
  }

  auto run = ph::PhasageRun::make(d.model, law, ph::CreepKernel::one_shot(), 0.0);
  if (!run) fail(run.error().message());
  // Per kind: total seconds and count; charg split by whether it built.
  std::map<std::string, std::pair<double, size_t>> times;
  const auto t_all = Clock::now();
  for (size_t e = 0; e < events.size(); ++e) {
    const uint64_t before = run->ctx().working_model_builds();
    const auto t = Clock::now();
    auto r = run->apply(events[e]);
    const double dt = seconds_since(t);
    if (!r) fail(r.error().message());
    std::string kind = ph::event_name(events[e]);
    if (kind == "Charg")
      kind = run->ctx().working_model_builds() != before ? "Charg (with build)" : "Charg (unchanged set)";
    times[kind].first += dt;
    ++times[kind].second;
  }
  const double total = seconds_since(t_all);

  // Then, on the whole deck (an unchanged active set), more increments
  // alternating with the floor: one increment's case on the factored
  // stiffness of the whole deck, so both are timed in the same conditions.
  auto index = vlx_model::validate(d.model);
  if (!index) fail(index.error().message());
  auto pipeline = vlx_analysis::statics::StaticPipeline::build_prevalidated(d.model, std::move(index).value());
  if (!pipeline) fail(pipeline.error().message());
  const int reps = 50;
  double floor = 0.0, last = 0.0;
  for (int k = 0; k < reps; ++k) {
    std::vector<vlx_model::LoadCase> cases(1);
    cases[0].id = 1;
    cases[0].loads = increment(d, d.span_bars.size() - 1, k);
    auto t = Clock::now();
    auto r = pipeline->solve_cases_prepared(d.model, cases);
    floor += seconds_since(t);
    if (!r) fail(r.error().message());
    const ph::PhaseEvent e = ph::events::Charg{increment(d, d.span_bars.size() - 1, k)};
    t = Clock::now();
    auto c = run->apply(e);
    last += seconds_since(t);
    if (!c) fail(c.error().message());
  }
  floor /= reps;
  last /= reps;
  const size_t n_free = pipeline->dof_map().n_free;

  if (o.json) {
    std::printf("{\"free_dofs\": %zu, \"events\": %zu, \"floor_s\": %.6e, \"charg_full_set_s\": %.6e, "
                "\"builds\": %llu, \"activations\": %zu, \"total_s\": %.4f}\n",
                n_free, events.size(), floor, last, static_cast<unsigned long long>(run->ctx().working_model_builds()),
                activations, total);
    return 0;
  }
  std::printf("deck: %d girders x %d lines, %zu free DOFs, %zu events (%zu activations)\n", o.girders, o.lines,
              n_free, events.size(), activations);
  std::printf("floor (one case on the factored whole deck): %.3f ms\n", floor * 1e3);
  for (const auto& [kind, tc] : times)
    std::printf("  %-24s n=%4zu  mean %9.3f ms  ratio to floor %6.2f\n", kind.c_str(), tc.second,
                tc.first / tc.second * 1e3, tc.first / tc.second / floor);
  std::printf("charg on the whole deck (unchanged set), timed beside the floor: %.3f ms, ratio %.2f\n", last * 1e3,
              last / floor);
  std::printf("working-model builds: %llu for %zu active-set changes; whole timeline %.2f s\n",
              static_cast<unsigned long long>(run->ctx().working_model_builds()), activations, total);
  return 0;
}
