// Dense LU with partial pivoting for the small fixed-size systems of the
// fibre engine (3x3 section tangents, 6x6 element flexibilities).  Row-major
// arrays, no allocation.
#pragma once
#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <optional>
#include <utility>

namespace vlx_fiber::linalg {

template <size_t N>
using Mat = std::array<double, N * N>;
template <size_t N>
using Vec = std::array<double, N>;

template <size_t N>
struct LuFactors {
  Mat<N> a{};                 // unit-lower multipliers below the diagonal, U on and above
  std::array<size_t, N> perm{};  // row i of the factors is row perm[i] of the input
};

// Singular when a pivot is at most 1e-14 times the largest entry.
template <size_t N>
std::optional<LuFactors<N>> lu_pp(const Mat<N>& m) {
  LuFactors<N> f;
  f.a = m;
  for (size_t i = 0; i < N; ++i) f.perm[i] = i;
  double big = 0.0;
  for (double v : m) big = std::max(big, std::fabs(v));
  const double tol = 1e-14 * std::max(big, DBL_MIN);
  auto& a = f.a;
  for (size_t k = 0; k < N; ++k) {
    size_t r = k;
    double best = std::fabs(a[k * N + k]);
    for (size_t i = k + 1; i < N; ++i) {
      const double v = std::fabs(a[i * N + k]);
      if (v > best) {
        best = v;
        r = i;
      }
    }
    if (!(best > tol)) return std::nullopt;
    if (r != k) {
      for (size_t j = 0; j < N; ++j) std::swap(a[k * N + j], a[r * N + j]);
      std::swap(f.perm[k], f.perm[r]);
    }
    for (size_t i = k + 1; i < N; ++i) {
      const double l = a[i * N + k] / a[k * N + k];
      a[i * N + k] = l;
      for (size_t j = k + 1; j < N; ++j) a[i * N + j] -= l * a[k * N + j];
    }
  }
  return f;
}

template <size_t N>
Vec<N> lu_solve(const LuFactors<N>& f, const Vec<N>& b) {
  Vec<N> y{};
  for (size_t i = 0; i < N; ++i) {
    double s = b[f.perm[i]];
    for (size_t j = 0; j < i; ++j) s -= f.a[i * N + j] * y[j];
    y[i] = s;
  }
  Vec<N> x{};
  for (size_t ii = N; ii-- > 0;) {
    double s = y[ii];
    for (size_t j = ii + 1; j < N; ++j) s -= f.a[ii * N + j] * x[j];
    x[ii] = s / f.a[ii * N + ii];
  }
  return x;
}

template <size_t N>
std::optional<Mat<N>> inv_via_lu(const Mat<N>& m) {
  auto f = lu_pp<N>(m);
  if (!f) return std::nullopt;
  Mat<N> inv{};
  for (size_t j = 0; j < N; ++j) {
    Vec<N> e{};
    e[j] = 1.0;
    const Vec<N> x = lu_solve<N>(*f, e);
    for (size_t i = 0; i < N; ++i) inv[i * N + j] = x[i];
  }
  return inv;
}

}  // namespace vlx_fiber::linalg
