// The influence surface of one effect over a rectangular grid of deck nodes:
// one unit-load sweep gives the ordinate at every node, the surface is
// bilinear between them, and a wheel pattern is scanned over it (on the
// pool, one slot per position) for its most adverse maximum and minimum.
// Rows of the grid are transverse lines of the deck, columns longitudinal
// positions.  The surface lives in the grid's own axes (GridFrame): along
// its first row and square to it, so a deck at any bearing in plan reads
// as the same deck drawn along X, and wheel patterns run along and across
// the deck; a point is asked for in the site's X and Y.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "analysis/analysis_error.hpp"
#include "analysis/statics/influence_line.hpp"
#include "analysis/surface/edge_shape.hpp"
#include "analysis/surface/wheel_scan.hpp"
#include "base/result.hpp"
#include "model/model.hpp"

namespace vlx_analysis::surface {

// The grid's axes in plan: `along` runs from the origin in the direction
// (c, s) of the grid's first row, `across` the same turned a right angle
// counter-clockwise.  The default, the site's own axes, is the frame of a
// grid drawn along X: its grid coordinates are the site's X and Y, read
// without any arithmetic.
struct GridFrame {
  double ox = 0.0, oy = 0.0;
  double c = 1.0, s = 0.0;
  // The rounding of the grid's coordinates: a point this close beyond an
  // edge of the grid (a node of that edge, whose coordinates carry their
  // rounding, or a wheel a scan puts on the edge) reads the edge.
  double rounding = 0.0;
  bool is_site() const { return ox == 0.0 && oy == 0.0 && c == 1.0 && s == 0.0; }
  // (along, across) of the site point (x, y).
  std::pair<double, double> to_grid(double x, double y) const {
    if (is_site()) return {x, y};
    const double dx = x - ox, dy = y - oy;
    return {dx * c + dy * s, dy * c - dx * s};
  }
  // The site point of (along, across).
  std::pair<double, double> to_site(double a, double b) const {
    if (is_site()) return {a, b};
    return {ox + a * c - b * s, oy + a * s + b * c};
  }
};

class InfluenceSurface {
 public:
  InfluenceSurface() = default;
  // xs along, ys across, both in the frame's axes.
  InfluenceSurface(std::vector<double> xs, std::vector<double> ys, std::vector<double> values,
                   GridFrame frame = {})
      : xs_(std::move(xs)), ys_(std::move(ys)), values_(std::move(values)), frame_(frame) {}

  // The grid lines in the frame's axes.
  const std::vector<double>& xs() const { return xs_; }
  const std::vector<double>& ys() const { return ys_; }
  // Row by row: row r, column c at r * xs().size() + c.
  const std::vector<double>& values() const { return values_; }
  const GridFrame& frame() const { return frame_; }

  // The shapes of the bars along the grid's rows (row r, between columns c
  // and c + 1 at r * (nx - 1) + c) and across them (between rows r and
  // r + 1 in column c at r * nx + c); empty for a surface read bilinearly.
  // `beams[r]` lists, ascending, the columns where a bar joins rows r and
  // r + 1 (a cross beam): only those carry a departure along the deck.
  void set_shapes(std::vector<EdgeShape> along, std::vector<EdgeShape> across,
                  std::vector<std::vector<size_t>> beams) {
    along_ = std::move(along);
    across_ = std::move(across);
    beams_ = std::move(beams);
  }

  // The ordinate at the site point (x, y); 0.0 off the grid.  Inside a
  // cell: bilinear between its corners, plus the departure from its chord of
  // each girder along the cell's sides (its own interior shape), carried
  // across linearly towards the opposite side, and that of the nearest cross
  // beam on each side along the deck, carried along linearly between them
  // (over node columns no cross beam joins; beyond the last one, its own).
  // So a point on a bar reads a load standing on that bar, and between bars
  // the load is shared linearly across between the bars along the deck and
  // along between those across it, however finely the girders are cut; the
  // nodes keep their ordinates.
  double at(double x, double y) const;
  // The same at (along, across) in the frame's axes; 0.0 outside
  // [xs front, xs back] x [ys front, ys back] beyond the frame's rounding.
  double at_grid(double along, double across) const;

  // (max, min) of the pattern's effect over the scanned positions, the
  // wheels' dx along and dy across in the frame's axes; (0, 0) for no
  // wheels or an empty surface.  Refuses a position count that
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
  GridFrame frame_;
  std::vector<EdgeShape> along_, across_;
  std::vector<std::vector<size_t>> beams_;
  // The cross beams' departure at (x, ty) between rows j and j + 1.
  double beams_departure(size_t j, double x, double ty) const;
};

// The frame is that of the grid's first row (or of its first column, turned
// back a right angle, where that is longer: the better-conditioned of the
// two), with its first node as the origin; a grid along X keeps the site's
// axes.  Errors (as unsupported assembly errors naming influence_surface):
// an empty grid, rows of unequal length, a first row that turns back or rows
// that do not follow each other counter-clockwise from it, a node standing
// off the place its column along and its row across give it by more than
// the rounding of the coordinates (a skew, uneven or curved grid, named
// with its distance); and those of the sweep, which come before the three
// last.
vlx_base::Result<InfluenceSurface, AnalysisError> influence_surface(
    const vlx_model::Model& model, const statics::InfluenceEffect& effect,
    const std::vector<std::vector<int64_t>>& node_grid, size_t load_comp,
    vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

}  // namespace vlx_analysis::surface
