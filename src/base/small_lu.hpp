// Dense LU with partial pivoting for small fixed-size systems (the 3x3
// section tangents of the fibre engine and of the reinforced-concrete
// sections, the 6x6 flexibilities of fibre elements).  Row-major arrays, no
// allocation.
#pragma once
#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <optional>
#include <utility>

namespace vlx_base::small_lu {

template <size_t N>
using Mat = std::array<double, N * N>;
template <size_t N>
using Vec = std::array<double, N>;

template <size_t N>
struct LuFactors {
  Mat<N> a{};                 // unit-lower multipliers below the diagonal, U on and above
  std::array<size_t, N> perm{};  // row i of the factors is row perm[i] of the input
};

// When a pivot makes the matrix singular: `Relative`, a pivot of at most
// 1e-14 times the largest entry (or not a number); `ExactZero`, only an
// exactly zero pivot column (a pivot that is not a number is kept).
enum class Singular { Relative, ExactZero };

// Each column's pivot is its entry of largest magnitude on or below the
// diagonal (the first of equals); its row is exchanged whole.
template <size_t N>
std::optional<LuFactors<N>> lu_pp(const Mat<N>& m, Singular rule = Singular::Relative) {
  LuFactors<N> f;
  f.a = m;
  for (size_t i = 0; i < N; ++i) f.perm[i] = i;
  double tol = 0.0;
  if (rule == Singular::Relative) {
    double big = 0.0;
    for (double v : m) big = std::max(big, std::fabs(v));
    tol = 1e-14 * std::max(big, DBL_MIN);
  }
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
    if (rule == Singular::Relative ? !(best > tol) : best == 0.0) return std::nullopt;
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

}  // namespace vlx_base::small_lu
