// Timing of a variant tree on the bench grillage (about 10,000 free DOFs):
// a prefix casting the whole deck, then 16 branches of 20 events each
// (10 load increments, each followed by a recorded state).  Not a test: it
// prints the worker count, the time of the prefix and of the branches, and
// one hash per branch over every value of its result.  Run it at 1 and at 8
// workers (phasing_variants_bench.sh): the hashes must be equal.  On a
// shared machine --repeat N runs the tree N times and prints the fastest.
//
// Usage: phasing_variants_bench [--branches N] [--per-branch N] [--repeat N]
#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "analysis/phasing/phasage_variants.hpp"
#include "pool/pool.hpp"

#include "segmental_deck.hpp"

namespace {

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "phasing_variants_bench: %s\n", what.c_str());
  std::exit(2);
}

struct Hash {
  uint64_t h = 1469598103934665603ull;
  void add(double x) {
    h ^= std::bit_cast<uint64_t>(x);
    h *= 1099511628211ull;
  }
  void add(const vlx_analysis::statics::CaseResult& c) {
    for (double x : c.u_full) add(x);
    for (double x : c.reactions) add(x);
    for (size_t b = 0; b < c.bar_forces.size(); ++b)
      for (double x : c.bar_forces.f_local(b)) add(x);
  }
};

}  // namespace

int main(int argc, char** argv) {
  Options o;
  int branches = 16, per_branch = 10, repeat = 1;
  for (int k = 1; k < argc; ++k) {
    auto next = [&] { return k + 1 < argc ? std::atoi(argv[++k]) : 0; };
    if (!std::strcmp(argv[k], "--branches")) branches = next();
    else if (!std::strcmp(argv[k], "--per-branch")) per_branch = next();
    else if (!std::strcmp(argv[k], "--repeat")) repeat = next();
    else fail(std::string("unknown option ") + argv[k]);
  }
  const Deck d = deck(o);
  const vlx_model::creep::TimeDependentConcrete law{};

  std::vector<ph::PhaseEvent> prefix;
  for (size_t s = 0; s < d.span_bars.size(); ++s) prefix.push_back(ph::events::Activate{d.span_bars[s], d.span_supports[s]});
  std::vector<std::vector<ph::PhaseEvent>> tree(static_cast<size_t>(branches));
  for (int b = 0; b < branches; ++b) {
    for (int k = 0; k < per_branch; ++k) {
      const auto& g = d.span_girder_bars[static_cast<size_t>(b + 3 * k) % d.span_girder_bars.size()];
      vlx_model::BarUniform w;
      w.bar = g[static_cast<size_t>(b * 7 + k) % g.size()];
      w.wz = -1.0e3 * (1 + b);
      tree[static_cast<size_t>(b)].push_back(ph::events::Charg{{w}});
      tree[static_cast<size_t>(b)].push_back(ph::events::Etat{"b" + std::to_string(b) + "." + std::to_string(k)});
    }
  }

  const auto t0 = Clock::now();
  auto run = ph::PhasageRun::make(d.model, law, ph::CreepKernel::one_shot(), 0.0);
  if (!run) fail(run.error().message());
  if (auto r = run->run(prefix); !r) fail(r.error().message());
  const double t_prefix = seconds_since(t0);
  double t_branches = 0.0;
  std::optional<decltype(ph::run_variants(*run, tree))> results;
  for (int r = 0; r < std::max(1, repeat); ++r) {
    results.reset();
    const auto t1 = Clock::now();
    results.emplace(ph::run_variants(*run, tree));
    const double t = seconds_since(t1);
    if (r == 0 || t < t_branches) t_branches = t;
    if (!*results) fail((*results).error().message());
  }

  std::printf("workers %zu: prefix %.3f s, %d branches of %d events %.3f s (fastest of %d)\n",
              vlx_pool::num_threads(), t_prefix, branches, 2 * per_branch, t_branches, std::max(1, repeat));
  const auto& out = **results;
  for (size_t b = 0; b < out.size(); ++b) {
    Hash h;
    for (const auto& [label, c] : out[b].etats) h.add(c);
    h.add(out[b].final_state);
    std::printf("  branch %2zu hash %016llx\n", b, static_cast<unsigned long long>(h.h));
  }
  return 0;
}
