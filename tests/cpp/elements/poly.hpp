// Exact polynomial algebra in one variable for checking element integrals
// against closed forms: integral of c_k t^k over [a, b] is sum c_k (b^(k+1) -
// a^(k+1)) / (k+1).
#pragma once
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

namespace vlx_test {

struct Poly {
  std::vector<double> c;  // c[k] multiplies t^k
  Poly(std::initializer_list<double> cs) : c(cs) {}
  explicit Poly(std::vector<double> cs) : c(std::move(cs)) {}

  Poly operator*(const Poly& o) const {
    std::vector<double> r(c.size() + o.c.size() - 1, 0.0);
    for (size_t i = 0; i < c.size(); ++i)
      for (size_t j = 0; j < o.c.size(); ++j) r[i + j] += c[i] * o.c[j];
    return Poly(r);
  }
  Poly operator+(const Poly& o) const {
    std::vector<double> r(std::max(c.size(), o.c.size()), 0.0);
    for (size_t i = 0; i < c.size(); ++i) r[i] += c[i];
    for (size_t i = 0; i < o.c.size(); ++i) r[i] += o.c[i];
    return Poly(r);
  }
  Poly operator*(double s) const {
    Poly r = *this;
    for (double& v : r.c) v *= s;
    return r;
  }
  Poly deriv() const {
    if (c.size() <= 1) return Poly({0.0});
    std::vector<double> r(c.size() - 1);
    for (size_t k = 1; k < c.size(); ++k) r[k - 1] = c[k] * static_cast<double>(k);
    return Poly(r);
  }
  double integral(double a, double b) const {
    double s = 0.0;
    for (size_t k = 0; k < c.size(); ++k) {
      const double p = static_cast<double>(k + 1);
      s += c[k] * (std::pow(b, p) - std::pow(a, p)) / p;
    }
    return s;
  }
};

// Cubic Hermite beam functions in t = x / L: deflection at 0, slope at 0,
// deflection at 1, slope at 1 (slopes with respect to x, hence the L).
inline std::vector<Poly> hermite_polys(double L) {
  return {Poly({1.0, 0.0, -3.0, 2.0}), Poly({0.0, L, -2.0 * L, L}), Poly({0.0, 0.0, 3.0, -2.0}),
          Poly({0.0, 0.0, -L, L})};
}

}  // namespace vlx_test
