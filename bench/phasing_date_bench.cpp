// Timing of Date events on the bench grillage (about 10,000 free DOFs):
// every bar active under a held load, then 50 dates under one creep kernel.
// Not a test: it prints the mean time per Date, the mean time of one
// whole-deck charg on the same run (the cached-increment floor), and a hash
// of the final state, which must not depend on the worker count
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

namespace {

using Clock = std::chrono::steady_clock;
using vlx_model::Id;
namespace ph = vlx_analysis::phasing;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

struct Options {
  int girders = 10;
  int lines = 341;   // 34 spans of 10 cross-line intervals
  int per_span = 12; // charg + etat pairs after each span's activation
  bool json = false;
};

struct Deck {
  vlx_model::Model model;
  std::vector<std::vector<Id>> span_bars;   // bars cast with each span
  std::vector<std::vector<Id>> span_supports;
  std::vector<std::vector<Id>> span_girder_bars;
};

Deck deck(const Options& o) {
  Deck d;
  vlx_model::Model& m = d.model;
  m.option = vlx_model::AnalysisOption::Grill;
  vlx_model::Material concrete;
  concrete.id = 1;
  concrete.e = 35.0e9;
  concrete.rho = 2500.0;
  m.materials.push_back(concrete);
  vlx_model::Props girder, cross;
  girder.sx = 0.9, girder.ix = 0.05, girder.iy = 0.35, girder.iz = 0.02;
  cross.sx = 0.4, cross.ix = 0.01, cross.iy = 0.08, cross.iz = 0.01;
  m.sections.push_back({1, std::nullopt, vlx_model::SectionConstant{girder}});
  m.sections.push_back({2, std::nullopt, vlx_model::SectionConstant{cross}});
  auto node = [&](int i, int j) { return static_cast<Id>(i) * o.girders + j + 1; };
  for (int i = 0; i < o.lines; ++i)
    for (int j = 0; j < o.girders; ++j) m.nodes.push_back({node(i, j), {i * 2.5 + 0.2 * j, j * 3.0, 0.0}});
  const int spans = (o.lines - 1) / 10;
  d.span_bars.resize(spans);
  d.span_supports.resize(spans);
  d.span_girder_bars.resize(spans);
  auto add_bar = [&](Id a, Id b, Id section) {
    vlx_model::Bar bar;
    bar.id = static_cast<Id>(m.bars.size()) + 1;
    bar.n1 = a;
    bar.n2 = b;
    bar.section = section;
    bar.material = 1;
    m.bars.push_back(bar);
    return bar.id;
  };
  for (int i = 0; i < o.lines; ++i) {
    const int span = std::min(i / 10, spans - 1);
    for (int j = 0; j < o.girders; ++j) {
      if (i + 1 < o.lines) {
        const Id b = add_bar(node(i, j), node(i + 1, j), 1);
        d.span_bars[span].push_back(b);
        d.span_girder_bars[span].push_back(b);
      }
      if (j + 1 < o.girders) d.span_bars[i == 0 ? 0 : std::min((i - 1) / 10, spans - 1)].push_back(
          add_bar(node(i, j), node(i, j + 1), 2));
    }
  }
  for (int i = 0; i < o.lines; i += 10)
    for (int j = 0; j < o.girders; ++j) {
      vlx_model::Support s;
      s.node = node(i, j);
      s.blocked[2] = true;
      if (i == 0 && j == 0) s.blocked[3] = s.blocked[4] = true;
      s.kind = vlx_model::SupportRigid{};
      m.supports.push_back(s);
      d.span_supports[i == 0 ? 0 : std::min(i / 10 - 1, spans - 1)].push_back(s.node);
    }
  return d;
}

uint64_t hash_state(const vlx_analysis::CaseResult& c) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&](double x) {
    uint64_t b;
    std::memcpy(&b, &x, 8);
    h = (h ^ b) * 1099511628211ull;
  };
  for (double x : c.u_full) mix(x);
  for (const auto& b : c.bar_forces)
    for (double x : b.f_local) mix(x);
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
  if (word == "kelvin_chain") kernel = ph::CreepKernel::kelvin_chain(*vlx_model::hereditary::KelvinChain::fit_default(law));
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
  std::printf("kernel %s workers %zu bars %zu: date %.2f ms, charg floor %.2f ms, ratio %.2f, hash %016llx\n",
              word.c_str(), vlx_pool::num_threads(), d.model.bars.size(), per_date * 1e3, floor * 1e3,
              per_date / floor, static_cast<unsigned long long>(hash_state(run->state().acc)));
  return 0;
}
