// A moving load as data: point axles and uniformly loaded blocks placed
// relative to one reference point, in the unit of whoever built it.  The
// traffic sweeps slide it along influence lines and the dynamics force
// histories drive it across a deck.
#pragma once
#include <utility>
#include <vector>

namespace vlx_analysis {

struct LoadBlock {
  double start = 0.0;   // m from the reference
  double length = 0.0;  // m
  double total = 0.0;   // the load spread uniformly over the block
};

struct ConvoyPattern {
  std::vector<std::pair<double, double>> axles;  // (offset m, load)
  std::vector<LoadBlock> segments;
};

}  // namespace vlx_analysis
