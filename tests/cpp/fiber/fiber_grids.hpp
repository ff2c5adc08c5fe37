// Rectangular fibre grids shared by the fibre suites.
#pragma once
#include <cstdint>

#include "fiber/engine.hpp"

namespace vlx_test {

// An nb x nh grid of equal fibres over a b x h rectangle centred at the
// origin (b along local z, h along local y), every fibre on law `law`.
inline vlx_fiber::engine::Fibers rectangle_grid(double b, double h, int nb, int nh, uint64_t law = 0) {
  vlx_fiber::engine::Fibers f;
  for (int j = 0; j < nh; ++j)
    for (int i = 0; i < nb; ++i)
      f.push_back({-h / 2 + h * (j + 0.5) / nh, -b / 2 + b * (i + 0.5) / nb, b * h / (nb * nh), law});
  return f;
}

}  // namespace vlx_test
