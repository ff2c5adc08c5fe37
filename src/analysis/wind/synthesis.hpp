// Correlated wind histories by the spectral representation method, and the
// spectral estimators that check them.  At every frequency k dn the u and w
// cross-spectra of the stations are factored into lower-triangular L; each
// station's history is a sum of cosines whose amplitudes are its row of L and
// whose phases come from a counter-based SplitMix64 stream of the seed, so a
// field, seed, dt and step count give the same bits on any number of threads.
#pragma once
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "analysis/wind/spectra.hpp"
#include "base/stop.hpp"

namespace vlx_analysis::wind {

// The wind blows along `direction` (global X unless a caller sets it): the
// coherence of two points decays with their separation across it.
struct StochasticWindField {
  std::vector<WindPoint> points;
  TurbulenceSpectrum spectrum = TurbulenceSpectrum::VonKarman;
  double c_y = 0.0, c_z = 0.0;
  double n_up = 0.0;      // cutoff frequency (Hz)
  uint64_t n_freq = 0;    // frequency intervals
  Vec3 direction{1.0, 0.0, 0.0};
  Vec3 up{0.0, 0.0, 1.0};  // the vertical, across which the wind's v axis lies (Y in a plane model)
  // Empty: each point stands for itself.  Else one cell per point: the
  // points of one line carry the coherence averaged over their cells
  // (line_cell_coherence), so that each history is the mean fluctuation over
  // its cell, as the spectral analysis takes the stations along a bar.
  std::vector<CoherenceCell> cells;

  WindStatus validate() const;
};

struct WindHistories {
  std::vector<double> frequencies;           // k dn, k = 1..n_freq
  std::vector<std::vector<double>> u, w;     // [station][sample], sample s at s dt
  std::vector<Vec3> positions;
  double dt = 0.0;
  uint64_t n_steps = 0;
  double dn = 0.0;
};

// Counts whose tables cannot be sized are refused; tables that cannot be
// allocated throw vlx_base::OutOfMemory with what they need.  `stop` is asked
// between blocks of frequencies and of steps (a stopped call fails with the
// text "interrupted").
vlx_base::Result<WindHistories, WindError> synthesize_wind(const StochasticWindField& field, uint64_t seed,
                                                           uint64_t n_steps, double dt,
                                                           vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

// The SplitMix64 output function applied to the state itself.
uint64_t splitmix64_mix(uint64_t z);
// Phase of source point j at frequency index k (0-based), in [0, 2 pi).
double phase_u(uint64_t seed, uint64_t j, uint64_t k);
double phase_w(uint64_t seed, uint64_t j, uint64_t k);

struct PsdCheck {
  std::vector<double> frequencies;
  std::vector<std::vector<double>> target_u, estimate_u, target_w, estimate_w;  // [station][k]
};

vlx_base::Result<PsdCheck, WindError> check_synthesized_psd(const WindHistories& hist,
                                                            const StochasticWindField& field);

// One-sided periodogram on the discrete Fourier frequencies k / (N dt),
// k = 0..N/2, by a fast transform; empty for no samples or a bad dt, nullopt
// when `stop` asked for a stop.
std::optional<std::vector<std::pair<double, double>>> periodogram(
    const std::vector<double>& x, double dt, vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

}  // namespace vlx_analysis::wind
