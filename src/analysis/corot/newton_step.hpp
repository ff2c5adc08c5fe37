// One Newton update on a CorotSystem and the watch over a load level's
// iterations.  The full correction is taken whenever the elements accept the
// state it leads to: the first step of a load level on a slender bar (the
// linear predictor moves the nodes along the tangent) stretches the bent
// bars, the residual then spikes by orders of magnitude and falls
// quadratically in the next iterations, so a step is not judged by its
// residual.  Halving only mends an inadmissible trial (an element refuses it
// or a residual entry is not finite).  A real divergence is what the watch
// sees: a Newton energy |du . r| ten times above both previous ones (from
// the third correction on), or kWatchIterations iterations in a row without
// a residual below the best one reached since the level's first step.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "analysis/corot/corot_system.hpp"

namespace vlx_analysis::corot {

// Iterations without a new lowest residual after which a load level diverges
// (counted from its first step: the predictor's spike is no measure).
inline constexpr uint64_t kWatchIterations = 3;
// Growth of the Newton energy |du . r| over both previous iterations that
// marks a divergence (the first correction after the predictor excepted).
inline constexpr double kEnergyGrowth = 10.0;

// The residual and energy history of one load level.
class NewtonWatch {
 public:
  NewtonWatch() = default;
  // Records the energy |du . r| of a new correction, before it is taken.
  void correction(double energy) {
    ++corrections_;
    if (corrections_ >= 3 && energy > kEnergyGrowth * std::max(energy_[0], energy_[1])) blown_ = true;
    energy_[1] = energy_[0];
    energy_[0] = energy;
  }
  // Records the residual of an accepted state.
  void accepted(double r_inf) {
    if (r_inf < best_) {
      best_ = r_inf;
      since_best_ = 0;
    } else {
      ++since_best_;
    }
  }
  bool diverged() const { return blown_ || since_best_ >= kWatchIterations; }
  // The energy blew up: the load increment is far too long.
  bool blown() const { return blown_; }

 private:
  double best_ = std::numeric_limits<double>::infinity();
  uint64_t since_best_ = 0;
  uint64_t corrections_ = 0;
  double energy_[2] = {0.0, 0.0};  // of the last and the one before
  bool blown_ = false;
};

struct NewtonTrial {
  std::vector<CorotEval> records;  // of the accepted state
  double step = 1.0;               // the accepted multiple of the correction
  ResidualNorms norms;             // of the residual there
};

// The energy bound of a step: max(tol_energy_rel x e0, tol_energy_abs) and
// what the rounding of the residual it was taken on can put in |du . r|
// (per kind, the largest entry floor times the sum of |du_i| of that kind
// in the accepted step).
double energy_bound(double tol_energy_rel, double e0, double tol_energy_abs, const std::array<double, 2>& floor,
                    const std::array<double, 2>& du_abs_sum);

// Switches every node whose rotation vector is longer than pi + 0.25 to its
// complement theta (1 - 2 pi / |theta|): the same rotation, on the part of
// the chart where the element is regular.  Returns whether a node switched
// (its records and residual must then be evaluated again).
bool switch_charts(const CorotSystem& sys, std::span<double> u_free);

// Tries u + s du for s = 1, 1/2, ... (at most max_backtracks trials) and
// returns the first trial that the elements accept with a finite residual,
// or nothing.  On success u_t holds the accepted state and r_t its
// residual; u_full and f_int are work vectors of n_full.
std::optional<NewtonTrial> newton_update(const CorotSystem& sys, std::span<const double> u, std::span<const double> du,
                                         std::span<const double> f, uint64_t max_backtracks, std::vector<double>& u_t,
                                         std::vector<double>& r_t, std::vector<double>& u_full,
                                         std::vector<double>& f_int);

}  // namespace vlx_analysis::corot
