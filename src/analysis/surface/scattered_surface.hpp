// The influence surface of one effect sampled at deck nodes of any layout:
// one unit-load sweep gives an ordinate per node, the nodes are
// Delaunay-triangulated in their given order, and the ordinate at a point is
// the linear interpolant of the first indexed triangle that holds it (0.0
// outside the hull).  Wheel patterns are scanned on the calling thread.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "analysis/analysis_error.hpp"
#include "analysis/statics/influence_line.hpp"
#include "analysis/surface/tri_grid.hpp"
#include "analysis/surface/wheel_scan.hpp"
#include "base/result.hpp"
#include "model/model.hpp"

namespace vlx_analysis::surface {

class ScatteredInfluenceSurface {
 public:
  // Takes the samples over (values holds at least one entry per point) and
  // triangulates them; more triangles than u32 ids is the panic.
  static ScatteredInfluenceSurface from_samples(std::vector<Point2> points, std::vector<double> values);

  const std::vector<Point2>& points() const { return points_; }
  const std::vector<double>& values() const { return values_; }
  // Counter-clockwise, in the order the triangulation left them.
  const std::vector<TriIds>& triangles() const { return triangles_; }
  const TriGrid& grid() const { return grid_; }

  // The interpolated ordinate when (x, y) lies in the triangle (barycentric
  // tolerance 1e-9), else nothing; nothing for a degenerate triangle.
  std::optional<double> eval_tri(const TriIds& t, double x, double y) const;
  // The first candidate triangle holding the point decides; 0.0 when none does.
  double at(double x, double y) const;
  double tri_longest_edge(const TriIds& t) const;
  // Upper median of the triangles' longest edges; 0.0 without triangles.
  double median_edge() const;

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
};

// Errors: those of the sweep, and nodes that make no triangle (fewer than
// three, or all on one line), over which every ordinate would read 0.0.
vlx_base::Result<ScatteredInfluenceSurface, AnalysisError> scattered_influence_surface(
    const vlx_model::Model& model, const statics::InfluenceEffect& effect, const std::vector<int64_t>& node_ids,
    size_t load_comp, vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

}  // namespace vlx_analysis::surface
