// A moving load as data: point axles and uniformly loaded blocks placed
// relative to one reference point, in the unit of whoever built it.
#pragma once
#include <array>
#include <utility>
#include <vector>

namespace vlx_analysis::traffic {

struct Block {
  double start = 0.0;   // m from the reference
  double length = 0.0;  // m
  double total = 0.0;   // the load spread uniformly over the block
};

struct ConvoyPattern {
  std::vector<std::pair<double, double>> axles;  // (offset m, load)
  std::vector<Block> segments;
};

}  // namespace vlx_analysis::traffic
