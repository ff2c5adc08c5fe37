// The influence surface of one effect sampled at deck nodes of any layout:
// one unit-load sweep gives an ordinate per node, the nodes are
// Delaunay-triangulated (cells on one circle cut the same way in the deck's
// axes whatever the order, bearing or place), and the ordinate at a point is
// the linear interpolant of the first indexed triangle that holds it (0.0
// outside the hull).  Wheel patterns are scanned on the calling thread.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "analysis/analysis_error.hpp"
#include "analysis/statics/influence_line.hpp"
#include "analysis/surface/edge_shape.hpp"
#include "analysis/surface/grid_surface.hpp"
#include "analysis/surface/tri_grid.hpp"
#include "analysis/surface/wheel_scan.hpp"
#include "base/result.hpp"
#include "model/model.hpp"

namespace vlx_analysis::surface {

// A bar of the deck between two samples, in the deck's axes, with its shape.
struct DeckBar {
  size_t a = 0, b = 0;                  // sample positions, t = 0 at a
  double ua = 0.0, va = 0.0, ub = 0.0, vb = 0.0;  // ends, along and across the deck
  EdgeShape shape;                      // t from a to b
  // The ordinate at t; the nodes' own at their ends, bit for bit.
  double at(double t) const {
    if (t == 0.0) return shape.v0;
    if (t == 1.0) return shape.v1;
    return shape.v0 + t * (shape.v1 - shape.v0) + shape.departure(t);
  }
};

class ScatteredInfluenceSurface {
 public:
  // Takes the samples over (values holds at least one entry per point) and
  // triangulates them, a cell whose corners lie on one circle cut by the
  // diagonal nearest the bisector of `deck`'s axes (the site's by default);
  // more triangles than u32 ids is the panic.
  static ScatteredInfluenceSurface from_samples(std::vector<Point2> points, std::vector<double> values,
                                                const GridFrame& deck = GridFrame{});

  const std::vector<Point2>& points() const { return points_; }
  const std::vector<double>& values() const { return values_; }
  // Counter-clockwise, in the order the triangulation left them.
  const std::vector<TriIds>& triangles() const { return triangles_; }
  const TriGrid& grid() const { return grid_; }

  // The interpolated ordinate when (x, y) lies in the triangle (barycentric
  // tolerance 1e-9), else nothing; nothing for a degenerate triangle.
  std::optional<double> eval_tri(const TriIds& t, double x, double y) const;
  // The ordinate at the site point (x, y).  On a bar of the deck: the load
  // standing on the bar there (its own interior shape).  Between bars: the
  // line across the deck through the point meets the nearest bar on each
  // side, and the ordinate is linear between theirs (the load shared
  // between them by the lever rule, in the deck's axes).  Where no bar lies
  // on one side, or the surface has no bars: the first candidate triangle
  // holding the point, linearly; 0.0 when none does.
  double at(double x, double y) const;
  // The same by the triangles alone.
  double at_triangles(double x, double y) const;

  // The deck's axes (the site's unless a direction was given) and its bars.
  const GridFrame& frame() const { return frame_; }
  const std::vector<DeckBar>& bars() const { return bars_; }
  // Lays the deck's axes (patterns run along and across them, and the
  // ordinates between bars are read across them) and its bars.
  void set_deck(GridFrame frame, std::vector<DeckBar> bars);
  double tri_longest_edge(const TriIds& t) const;
  // Upper median of the triangles' longest edges; 0.0 without triangles.
  double median_edge() const;

  // The scans: the wheels' dx along the deck and dy across it, the
  // reference box that of the samples in the deck's axes.

  vlx_base::Result<Extremes, ScanError> place_pattern_extreme(
      const WheelPattern& wheels, uint64_t steps_x, uint64_t steps_y,
      vlx_base::StopCheck& stop = vlx_base::StopCheck::never()) const;
  vlx_base::Result<Extremes, ScanError> convoy_extreme(
      const WheelPattern& wheels, uint64_t steps_x, uint64_t steps_y, bool both_sens,
      vlx_base::StopCheck& stop = vlx_base::StopCheck::never()) const;

 private:
  std::vector<Point2> points_;
  std::vector<double> values_;
  std::vector<TriIds> triangles_;
  TriGrid grid_;
  GridFrame frame_;
  std::vector<DeckBar> bars_;
  // The bars by stripes along the deck: stripe k holds the bars whose span
  // along the deck meets [u0 + k w, u0 + (k + 1) w], widened by a stripe.
  double u0_ = 0.0, stripe_ = 1.0;
  std::vector<std::vector<uint32_t>> stripes_;
  // The bars square to the deck (cross beams), in order along it.
  std::vector<uint32_t> square_;
  double on_bar_ = 0.0;  // how close to a bar a point reads that bar
};

// Errors: those of the sweep, a direction `along` of no length or not
// finite, and nodes that make no triangle (fewer than
// three, or all on one line), over which every ordinate would read 0.0.
// `along`: the deck's direction in plan (any length > 0); none reads the
// deck along X.
vlx_base::Result<ScatteredInfluenceSurface, AnalysisError> scattered_influence_surface(
    const vlx_model::Model& model, const statics::InfluenceEffect& effect, const std::vector<int64_t>& node_ids,
    size_t load_comp, vlx_base::StopCheck& stop = vlx_base::StopCheck::never(),
    std::optional<std::pair<double, double>> along = std::nullopt);

}  // namespace vlx_analysis::surface
