// The shape of an influence surface along one edge between two of its
// nodes that a bar of the deck joins: the bar's own interior shape, one
// cubic per piece (two where the surface's section lies inside the bar),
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
  double split = 1.0;         // where the second piece starts (1: one piece)
  // Each piece's ordinates at its start, its thirds and its end.
  std::array<double, 4> lo{}, hi{};
  bool shaped = false;

  // The departure at t (0 at the first node, 1 at the second) from the
  // straight line between the nodes' ordinates; 0 at and beyond the nodes.
  double departure(double t) const {
    if (!shaped || !(t > 0.0 && t < 1.0)) return 0.0;
    double v;
    if (t < split || (lo_closed && t == split)) {
      v = cubic(lo, t / split);
    } else {
      v = cubic(hi, split < 1.0 ? (t - split) / (1.0 - split) : 0.0);
    }
    return v - (v0 + t * (v1 - v0));
  }

  // The edge's shape from a bar's, read from `first` to the other node.
  static EdgeShape of_bar(const statics::BarShape& bar, int64_t first, double v_first, double v_second) {
    EdgeShape e;
    e.v0 = v_first;
    e.v1 = v_second;
    e.shaped = !bar.pieces.empty();
    if (!e.shaped) return e;
    const bool forward = bar.origin == first;
    std::array<double, 4> a = bar.pieces.front();
    std::array<double, 4> b = bar.pieces.size() > 1 ? bar.pieces[1] : bar.pieces.front();
    if (bar.pieces.size() == 1) {
      if (!forward) a = {a[3], a[2], a[1], a[0]};
      e.lo = a;
      e.hi = a;
      return e;
    }
    if (forward) {
      e.split = bar.split;
      e.lo = a;
      e.hi = b;
    } else {
      // Read backwards, the extremity's piece comes first and the section
      // stands at 1 - split; at the section itself the load on the bar's
      // extremity side is the one on this edge's first piece.
      e.split = 1.0 - bar.split;
      e.lo = {b[3], b[2], b[1], b[0]};
      e.hi = {a[3], a[2], a[1], a[0]};
      e.lo_closed = true;
    }
    return e;
  }

  // Whether the section itself belongs to the first piece (the edge runs
  // against the bar).
  bool lo_closed = false;

 private:
  // The piece through its start, thirds and end at u: the line's own
  // segment shape.
  static double cubic(const std::array<double, 4>& p, double u) {
    return p[0] + u * (p[3] - p[0]) + statics::Bubble::through(p[0], p[3], p[1], p[2]).at(u);
  }
};

}  // namespace vlx_analysis::surface
