// The shape of an influence surface along one edge between two of its
// nodes that a bar of the deck joins: the bar's own interior shape, one
// cubic per piece (two where the surface's section lies inside the bar,
// a straight one more for each rigid zone along the edge),
// kept as its departure from the straight line between the nodes'
// ordinates.  The departure is exactly 0 at the nodes, so a surface that
// adds it keeps the nodes' ordinates bit for bit, and the same as the
// straight reading along an edge that no bar shapes.
#pragma once
#include <array>
#include <vector>

#include "analysis/statics/influence_line.hpp"

namespace vlx_analysis::surface {

struct EdgeShape {
  double v0 = 0.0, v1 = 0.0;  // the nodes' ordinates
  // Each piece's start along the edge (the first 0; each runs to the next
  // one's start, the last to 1) and its ordinates at its start, its thirds
  // and its end: the bar's flexible part (two pieces where the surface's
  // section lies inside it) and, straight, each rigid zone between a node
  // and the flexible part.
  std::vector<double> starts;
  std::vector<std::array<double, 4>> pieces;
  bool shaped = false;
  // Whether a point where two pieces meet belongs to the earlier one: the
  // piece on the bar's extremity side holds it (at the section, the load on
  // the extremity side), the earlier one when the edge runs against the bar.
  bool lo_closed = false;

  // The departure at t (0 at the first node, 1 at the second) from the
  // straight line between the nodes' ordinates; 0 at and beyond the nodes.
  double departure(double t) const {
    if (!shaped || !(t > 0.0 && t < 1.0)) return 0.0;
    size_t i = 0;
    while (i + 1 < pieces.size() && (t > starts[i + 1] || (!lo_closed && t == starts[i + 1]))) ++i;
    const double s = starts[i], e = i + 1 < pieces.size() ? starts[i + 1] : 1.0;
    const double v = cubic(pieces[i], e > s ? (t - s) / (e - s) : 0.0);
    return v - (v0 + t * (v1 - v0));
  }

  // The edge's shape from a bar's, read from `first` to the other node.
  static EdgeShape of_bar(const statics::BarShape& bar, int64_t first, double v_first, double v_second) {
    EdgeShape e;
    e.v0 = v_first;
    e.v1 = v_second;
    e.shaped = !bar.pieces.empty();
    if (!e.shaped) return e;
    if (bar.origin == first) {
      e.starts = bar.starts;
      e.pieces = bar.pieces;
      return e;
    }
    // Read backwards, the extremity's piece comes first, each reversed.
    const size_t n = bar.pieces.size();
    e.lo_closed = true;
    for (size_t k = n; k-- > 0;) {
      const auto& a = bar.pieces[k];
      e.pieces.push_back({a[3], a[2], a[1], a[0]});
      e.starts.push_back(k + 1 < n ? 1.0 - bar.starts[k + 1] : 0.0);
    }
    return e;
  }

 private:
  // The piece through its start, thirds and end at u: the line's own
  // segment shape.
  static double cubic(const std::array<double, 4>& p, double u) {
    return p[0] + u * (p[3] - p[0]) + statics::Bubble::through(p[0], p[3], p[1], p[2]).at(u);
  }
};

}  // namespace vlx_analysis::surface
