// Timing of the direct Newmark/HHT integration on a 3-D grillage deck of
// about 10,000 free DOFs: 10,000 steps under a harmonic vertical load at one
// node, consistent mass, Rayleigh damping, Newmark average acceleration and
// HHT alpha = -0.1, one factorisation each; then the build of the operators
// alone (K, M and the search for DOFs without mass), and the same deck with
// its bars' mass lumped at the nodes as translations, its rotations without
// mass condensed (average acceleration); and the end forces of 16 bars
// along the average-acceleration history, without and with their inertia.  Writes the deck as JSON so that
// bench/time_history_peers_bench.py can run OpenSeesPy on the same problem.
// Prints the time of each run, the final vertical displacement of the loaded
// node and the peak resident memory.  A stand-alone program, not part of the
// test suites; cmake -DVLX_BUILD_BENCH=ON builds it.
// Usage: time_history_bench OUT_DIR [steps, default 10000]

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "analysis/dynamics/force_history.hpp"
#include "analysis/dynamics/time_integration.hpp"

#include "dynamic_deck.hpp"
#include "frame_json.hpp"
#include "bench_clock.hpp"

namespace {

using namespace bench::dynamic_deck;
using bench::Clock, bench::seconds_since, bench::peak_mb;

void write_deck(const std::string& path, const vlx_model::Model& m) {
  bench::write_frame_json(path, {kE, kNu, kRho, kA, kIx, kIy, kIz}, m, "supports",
                          [](std::FILE* f, const vlx_model::Support& s) {
                            const auto& b = s.blocked;
                            std::fprintf(f, "[%lld, %d, %d, %d]", static_cast<long long>(s.node), b[0] ? 1 : 0,
                                         b[1] ? 1 : 0, b[2] ? 1 : 0);
                          });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: time_history_bench OUT_DIR [steps]\n");
    return 2;
  }
  const std::string out = argv[1];
  const uint64_t steps = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 10000;
  const vlx_model::Model m = deck();
  write_deck(out + "/deck.json", m);
  const vlx_model::Id loaded = node_id(kNx / 2, kNy / 2);
  const double dt = 0.002, omega = 2.0 * 3.141592653589793 * 3.0, amp = -1e5;
  const double alpha_r = 0.2, beta_r = 1e-4;
  auto force = vlx_analysis::dynamics::harmonic_force_history(m, loaded, 2, steps, amp, omega, dt);
  if (!force) {
    std::fprintf(stderr, "%s\n", force.error().message().c_str());
    return 1;
  }
  const size_t n_free = force->front().size();
  // The free-DOF index of the loaded node's dz: the only non-zero entry of row 1.
  size_t eq = 0;
  while (eq < n_free && (*force)[1][eq] == 0.0) ++eq;
  struct Run {
    const char* name;
    vlx_analysis::dynamics::NewmarkScheme scheme;
  } runs[] = {{"average", {0.5, 0.25, 0.0}}, {"hht(-0.1)", {0.6, 1.21 * 0.25, -0.1}}};
  vlx_analysis::dynamics::TimeHistory average;
  for (const Run& r : runs) {
    const auto t0 = Clock::now();
    auto h = vlx_analysis::dynamics::time_integrate(m, *force, {}, {}, dt, alpha_r, beta_r, r.scheme);
    const double t = seconds_since(t0);
    if (!h) {
      std::fprintf(stderr, "%s\n", h.error().message().c_str());
      return 1;
    }
    if (average.displacements.empty()) average = *h;
    std::printf("{\"scheme\": \"%s\", \"free_dofs\": %zu, \"steps\": %llu, \"seconds\": %.6f, \"final_dz\": %.12e, "
                "\"peak_mb\": %.1f, \"node\": %lld, \"dt\": %.17g, \"omega\": %.17g, \"amplitude\": %.17g, "
                "\"alpha_r\": %.17g, \"beta_r\": %.17g}\n",
                r.name, n_free, static_cast<unsigned long long>(steps), t, h->displacements.back()[eq], peak_mb(),
                static_cast<long long>(loaded), dt, omega, amp, alpha_r, beta_r);
    std::fflush(stdout);
  }
  {
    // The end forces of 16 bars spread over the deck at every step: from the
    // displacements alone, then with the bars' inertia from the accelerations.
    vlx_analysis::dynamics::TimeHistory alone;
    alone.displacements = average.displacements;
    const size_t n_bars = m.bars.size(), picked = 16;
    for (const auto* h : {&alone, &average}) {
      const auto t0 = Clock::now();
      double check = 0.0;
      for (size_t k = 0; k < picked; ++k) {
        auto f = vlx_analysis::dynamics::bar_force_history(m, *h, m.bars[k * n_bars / picked].id);
        if (!f) {
          std::fprintf(stderr, "%s\n", f.error().message().c_str());
          return 1;
        }
        for (double x : f->back()) check += std::fabs(x);
      }
      std::printf("{\"bar_forces\": %zu, \"inertia\": %s, \"steps\": %zu, \"seconds\": %.6f, \"check\": %.12e}\n",
                  picked, h == &average ? "true" : "false", h->displacements.size(), seconds_since(t0), check);
      std::fflush(stdout);
    }
  }
  {
    const auto t0 = Clock::now();
    auto op = vlx_analysis::dynamics::dynamic_operators(m);
    std::printf("{\"operators_seconds\": %.6f, \"massless_dofs\": %s}\n", seconds_since(t0),
                op && op->massless ? "true" : "false");
  }
  // The bars' own mass lumped half at each end node as translations.
  vlx_model::Model lumped = m;
  lumped.materials[0].rho = 0.0;
  std::vector<vlx_analysis::dynamics::NodalBlock> masses;
  for (const auto& n : lumped.nodes) {
    vlx_analysis::dynamics::NodalBlock b;
    b.node = n.id;
    for (int c = 0; c < 3; ++c) b.block[c][c] = kRho * kA * 0.5 * (kDx + kDy);
    masses.push_back(b);
  }
  const auto t0 = Clock::now();
  auto h = vlx_analysis::dynamics::time_integrate(lumped, *force, {}, {}, dt, alpha_r, beta_r, {0.5, 0.25, 0.0},
                                                  masses);
  const double t = seconds_since(t0);
  if (!h) {
    std::fprintf(stderr, "%s\n", h.error().message().c_str());
    return 1;
  }
  std::printf("{\"scheme\": \"average, lumped translations, rotations condensed\", \"free_dofs\": %zu, \"steps\": "
              "%llu, \"seconds\": %.6f, \"final_dz\": %.12e, \"peak_mb\": %.1f}\n",
              n_free, static_cast<unsigned long long>(steps), t, h->displacements.back()[eq], peak_mb());
  return 0;
}
