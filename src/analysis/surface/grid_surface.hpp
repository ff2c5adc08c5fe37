// The influence surface of one effect over a rectangular grid of deck nodes:
// one unit-load sweep gives the ordinate at every node, the surface is
// bilinear between them, and a wheel pattern is scanned over it (on the
// pool, one slot per position) for its most adverse maximum and minimum.
// Rows of the grid are transverse lines of the deck (one Y each, read down
// the first column), columns longitudinal positions (one X each, read along
// the first row); the other nodes lend their ordinates, not their positions.
#pragma once
#include <cstdint>
#include <vector>

#include "analysis/analysis_error.hpp"
#include "analysis/statics/influence_line.hpp"
#include "analysis/surface/wheel_scan.hpp"
#include "base/result.hpp"
#include "model/model.hpp"

namespace vlx_analysis::surface {

class InfluenceSurface {
 public:
  InfluenceSurface() = default;
  InfluenceSurface(std::vector<double> xs, std::vector<double> ys, std::vector<double> values)
      : xs_(std::move(xs)), ys_(std::move(ys)), values_(std::move(values)) {}

  const std::vector<double>& xs() const { return xs_; }
  const std::vector<double>& ys() const { return ys_; }
  // Row by row: row r, column c at r * xs().size() + c.
  const std::vector<double>& values() const { return values_; }

  // The bilinear ordinate; 0.0 outside [xs front, xs back] x [ys front, ys back].
  double at(double x, double y) const;

  // (max, min) of the pattern's effect over the scanned positions; (0, 0)
  // for no wheels or an empty surface.  Refuses a position count that
  // overflows.
  vlx_base::Result<Extremes, ScanError> place_pattern_extreme(
      const WheelPattern& wheels, uint64_t steps_x, uint64_t steps_y,
      vlx_base::StopCheck& stop = vlx_base::StopCheck::never()) const;
  // The same, also over the mirrored pattern when both_sens.
  vlx_base::Result<Extremes, ScanError> convoy_extreme(
      const WheelPattern& wheels, uint64_t steps_x, uint64_t steps_y, bool both_sens,
      vlx_base::StopCheck& stop = vlx_base::StopCheck::never()) const;

 private:
  std::vector<double> xs_, ys_, values_;
};

// Errors: an empty grid, rows of unequal length, X decreasing along the
// first row or Y decreasing down the first column (all as unsupported
// assembly errors naming influence_surface), and those of the sweep.
vlx_base::Result<InfluenceSurface, AnalysisError> influence_surface(
    const vlx_model::Model& model, const statics::InfluenceEffect& effect,
    const std::vector<std::vector<int64_t>>& node_grid, size_t load_comp,
    vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

}  // namespace vlx_analysis::surface
