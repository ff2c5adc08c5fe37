// Gauss-Legendre rules for the equivalent nodal loads, on [0, 1]: 2 points
// (exact to cubics), 3 points (to quintics); the 8-point rule is the one of
// the element kernels.  `for_each_point` maps a rule onto [lo, hi] with
// weights scaled by L (hi - lo).
#pragma once
#include <array>
#include <cmath>

#include "elements/gauss_legendre.hpp"

namespace vlx_assembly {

struct Rule {
  const double* nodes;
  const double* weights;
  size_t n;
};

inline const Rule& gauss2() {
  static const std::array<double, 2> x{0.5 - std::sqrt(3.0) / 6.0, 0.5 + std::sqrt(3.0) / 6.0};
  static const std::array<double, 2> w{0.5, 0.5};
  static const Rule r{x.data(), w.data(), 2};
  return r;
}

inline const Rule& gauss3() {
  static const std::array<double, 3> x{0.5 - std::sqrt(15.0) / 10.0, 0.5, 0.5 + std::sqrt(15.0) / 10.0};
  static const std::array<double, 3> w{5.0 / 18.0, 8.0 / 18.0, 5.0 / 18.0};
  static const Rule r{x.data(), w.data(), 3};
  return r;
}

inline const Rule& gauss8() {
  static const Rule r{vlx_elements::kGauss8Nodes.data(), vlx_elements::kGauss8Weights.data(), 8};
  return r;
}

// f(xi, weight) at each point of `rule` mapped onto [lo, hi], in ascending order.
template <class F>
void for_each_point(const Rule& rule, double lo, double hi, double L, F&& f) {
  const double span = hi - lo;
  for (size_t i = 0; i < rule.n; ++i) f(lo + rule.nodes[i] * span, rule.weights[i] * L * span);
}

}  // namespace vlx_assembly
