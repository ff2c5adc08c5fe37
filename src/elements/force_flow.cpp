// The polynomials of a force varying along a bar.
#include "elements/force_flow.hpp"

#include <algorithm>

namespace vlx_elements {

double poly_at(const FlowPoly& p, double x) {
  double v = 0.0;
  for (size_t k = p.size(); k-- > 0;) v = v * x + p[k];
  return v;
}

FlowPoly poly_derivative(const FlowPoly& p) {
  FlowPoly d{};
  for (size_t k = 1; k < p.size(); ++k) d[k - 1] = static_cast<double>(k) * p[k];
  return d;
}

FlowPoly poly_product(const FlowPoly& p, const FlowPoly& q) {
  FlowPoly r{};
  for (size_t i = 0; i < p.size(); ++i)
    for (size_t j = 0; i + j < r.size(); ++j) r[i + j] += p[i] * q[j];
  return r;
}

bool poly_at_most_linear(const FlowPoly& p) {
  return std::all_of(p.begin() + 2, p.end(), [](double c) { return c == 0.0; });
}

}  // namespace vlx_elements
