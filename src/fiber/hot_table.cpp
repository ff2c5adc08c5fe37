/*
 * Scans the intervals from the hottest down; 250 stops at row 2 and reads halfway between rows 2
 * and 3.
 */
#include "fiber/hot_table.hpp"

#include <cstddef>

namespace vlx_fiber {

double read_hot(const HotColumn& v, double theta) {
  const double t = clamp_hot(theta);
  size_t k = 0;
  if (t > 100.0)
    for (k = 11; k > 0 && !(t > kHotTemperatures[k]); --k) {
    }
  const double t0 = kHotTemperatures[k], t1 = kHotTemperatures[k + 1];
  return v[k] + (t - t0) * (v[k + 1] - v[k]) / (t1 - t0);
}

}  // namespace vlx_fiber
