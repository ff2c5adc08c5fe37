// Influence lines written out by hand for the traffic suites: given
// ordinates at given abscissae, on load nodes 1, 2, ... in order.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "analysis/statics/influence_line.hpp"

namespace vlx_test {

inline vlx_analysis::statics::InfluenceLine make_line(std::vector<double> x, std::vector<double> v) {
  vlx_analysis::statics::InfluenceLine l;
  for (size_t i = 0; i < x.size(); ++i) l.load_nodes.push_back(static_cast<int64_t>(i + 1));
  l.x = std::move(x);
  l.values = std::move(v);
  return l;
}

}  // namespace vlx_test
