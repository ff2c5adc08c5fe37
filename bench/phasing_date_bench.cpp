// Timing of Date events on the bench grillage (about 10,000 free DOFs):
// every bar active under a held load, then 50 dates under one creep kernel.
// Not a test: it prints the mean time per Date and of its stages (building
// the creep loads on the pool, solving them, the deferred losses), the mean
// time of one charg increment on the same run (the cached-increment floor),
// and a hash of the final state, which must not depend on the worker count
// (VLX_NUM_THREADS; bench/phasing_date_bench.sh runs 1, 2, 4 and 8).
//
// Usage: phasing_date_bench [one_shot|volterra|kelvin_chain]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/phasing/phasage_run.hpp"
#include "model/hereditary.hpp"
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

}  // namespace

int main(int argc, char** argv) {
  const std::string word = argc > 1 ? argv[1] : "one_shot";
  Options o;
  Deck d = deck(o);
  vlx_model::creep::TimeDependentConcrete law;
  law.fck = 40.0;
  law.rh = 70.0;
  ph::CreepKernel kernel = ph::CreepKernel::one_shot();
  if (word == "volterra") kernel = ph::CreepKernel::volterra();
  if (word == "kelvin_chain") kernel = *ph::CreepKernel::kelvin_chain_for(law);
  auto run = ph::PhasageRun::make(d.model, law, kernel, 28.0);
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
