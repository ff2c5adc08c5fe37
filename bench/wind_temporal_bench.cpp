// Timing of the temporal wind response on the deck of the time-integration
// benchmark (about 10,000 free DOFs), lifted 30 m above ground: the
// girders carry an aerodynamic section (1,660 buffeting stations), the wind
// blows across the deck.  Prints the time of each stage (synthesis of the
// correlated histories, force rows, direct integration, mean-wind solve and
// statistics), the whole call and the peak resident memory.  A stand-alone
// program, not part of the test suites; cmake -DVLX_BUILD_BENCH=ON builds it.
// Usage: wind_temporal_bench [steps, default 2000] [frequencies, default 64]
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "analysis/wind/temporal.hpp"
#include "pool/pool.hpp"

#include "bench_clock.hpp"
#include "dynamic_deck.hpp"

int main(int argc, char** argv) {
  using namespace vlx_analysis::wind;
  using namespace bench::dynamic_deck;
  const uint64_t steps = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 2000;
  const uint64_t n_freq = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 64;
  vlx_model::Model m = deck();
  for (auto& n : m.nodes) n.pos.z += 30.0;

  WindField aero;
  aero.profile = PowerProfile{30.0, 10.0, 0.16};
  aero.direction = {0.0, 1.0, 0.0};
  // Every bar needs a section for the mean-wind case; the cross beams lie
  // along the wind and take none of it.
  aero.default_aero = AeroSection{{{0.0, 1.2, 0.3, 0.05, 0.0, 4.0, 1.0}}, 12.0};

  TurbulenceField field;
  field.i_u = ConstantTurbulence{0.12};
  field.i_w = ConstantTurbulence{0.06};
  field.length_scales = {{{150.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {15.0, 0.0, 0.0}}};
  field.c_y = 10.0;
  field.c_z = 8.0;
  field.grid = {0.01, 2.0, 64};

  TemporalWindOptions opts;
  opts.rayleigh_alpha = 0.2;
  opts.rayleigh_beta = 1e-4;
  opts.n_up = 2.0;
  opts.n_freq = n_freq;

  TemporalStageTimes t;
  const auto t0 = bench::Clock::now();
  auto r = temporal_wind(m, field, aero, 42, steps, 0.05, opts, {}, vlx_base::StopCheck::never(), &t);
  const double whole = bench::seconds_since(t0);
  if (!r) {
    std::fprintf(stderr, "wind_temporal_bench: %s\n", r.error().message().c_str());
    return 2;
  }
  const size_t stations = static_cast<size_t>(kNy) * (kNx - 1);
  std::printf("temporal wind: %zu nodes, %zu bars, %zu stations, %llu steps of 0.05 s, %llu frequencies, %zu workers\n",
              m.nodes.size(), m.bars.size(), stations, static_cast<unsigned long long>(steps),
              static_cast<unsigned long long>(n_freq),
              vlx_pool::num_threads());
  std::printf("  synthesis %.3f s  forces %.3f s  integration %.3f s  mean solve + statistics %.3f s  whole %.3f s\n",
              t.synthesis, t.forces, t.integration, t.statistics, whole);
  std::printf("  peak memory %.0f MB\n", bench::peak_mb());
  return 0;
}
