// Residuals of a group of cases on the stored stiffness.  The group's
// solutions are laid side by side, a row of K's dimension per DOF, so that
// each stored entry of K meets the group's values in one contiguous run;
// every case's sums still run in the order of a product of its own.
#include "analysis/statics/case_residuals.hpp"

#include <cmath>
#include <cstring>
#include <vector>

#include "base/panic.hpp"

namespace vlx_analysis::statics {

namespace {

// The group's solutions side by side: x[j * w + c] = u_c[j].
std::vector<double> side_by_side(std::span<const ResidualCase> group, size_t n, size_t w) {
  std::vector<double> x(n * w, 0.0);
  const size_t g = group.size();
  for (size_t j = 0; j < n; ++j)
    for (size_t c = 0; c < g; ++c) x[j * w + c] = group[c].u[j];
  return x;
}

// Two lanes of doubles: the compiler keeps a run of cases in vector
// registers, each lane rounding as its scalar would.
typedef double Pair __attribute__((vector_size(16)));

Pair load_pair(const double* p) {
  Pair v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void store_pair(double* p, Pair v) { std::memcpy(p, &v, sizeof v); }

// y += K x for W cases side by side, column after column of K.
template <size_t W>
void product(const vlx_solver::CscMatrix& k, const double* x, double* y) {
  const auto& ptr = k.col_ptr();
  const auto& rows = k.row_idx();
  const auto& vals = k.values();
  for (size_t j = 0; j < k.cols(); ++j) {
    if constexpr (W == 1) {
      const double xj = x[j];
      for (uint64_t p = ptr[j]; p < ptr[j + 1]; ++p) y[rows[p]] += vals[p] * xj;
    } else {
      Pair xj[W / 2];
      for (size_t c = 0; c < W / 2; ++c) xj[c] = load_pair(x + j * W + 2 * c);
      for (uint64_t p = ptr[j]; p < ptr[j + 1]; ++p) {
        const Pair v = {vals[p], vals[p]};
        double* yr = y + rows[p] * W;
        for (size_t c = 0; c < W / 2; ++c) store_pair(yr + 2 * c, load_pair(yr + 2 * c) + v * xj[c]);
      }
    }
  }
}

// Dekker's split of a into two halves of 26 significant bits, a = hi + lo
// exactly (for |a| below 2^995), whose products with another split are
// exact in working precision.
constexpr double kSplitter = 134217729.0;  // 2^27 + 1

// The group's solutions side by side as in side_by_side, with their halves.
struct SplitSide {
  std::vector<double> x, hi, lo;
};

SplitSide split_side(std::span<const ResidualCase> group, size_t n, size_t w, double scale) {
  SplitSide out{side_by_side(group, n, w), std::vector<double>(n * w), std::vector<double>(n * w)};
  for (size_t k = 0; k < n * w; ++k) {
    const double a = out.x[k] * scale;
    const double c = kSplitter * a;
    out.x[k] = a;
    out.hi[k] = c - (c - a);
    out.lo[k] = a - out.hi[k];
  }
  return out;
}

// K x + rounding x for W (even) cases side by side, as unevaluated sums
// y_hi + y_lo: every product is split into its rounded value and its exact
// error, every addition into its rounded sum and its exact error
// (two-sum), and the errors summed in y_lo; `k_scale` scales K's entries
// (a power of two).  The rounding's products are rounding-sized: their own
// errors do not count.
template <size_t W>
void exact_product(const vlx_solver::CscMatrix& k, const vlx_solver::CscMatrix& rounding, double k_scale,
                   const SplitSide& x, double* y_hi, double* y_lo) {
  const auto& ptr = k.col_ptr();
  const auto& rows = k.row_idx();
  const auto& vals = k.values();
  const auto& low = rounding.values();
  constexpr size_t H = W / 2;
  for (size_t j = 0; j < k.cols(); ++j) {
    Pair xj[H], xh[H], xl[H];
    for (size_t c = 0; c < H; ++c) {
      xj[c] = load_pair(x.x.data() + j * W + 2 * c);
      xh[c] = load_pair(x.hi.data() + j * W + 2 * c);
      xl[c] = load_pair(x.lo.data() + j * W + 2 * c);
    }
    for (uint64_t p = ptr[j]; p < ptr[j + 1]; ++p) {
      const double a = vals[p] * k_scale, t = kSplitter * a;
      const double ah = t - (t - a), al = a - ah, l = low[p] * k_scale;
      const Pair av = {a, a}, ahv = {ah, ah}, alv = {al, al}, lv = {l, l};
      double* yh = y_hi + rows[p] * W;
      double* yl = y_lo + rows[p] * W;
      for (size_t c = 0; c < H; ++c) {
        const Pair prod = av * xj[c];
        const Pair err = ((ahv * xh[c] - prod) + ahv * xl[c] + alv * xh[c]) + alv * xl[c];
        const Pair h = load_pair(yh + 2 * c);
        const Pair sum = h + prod;
        const Pair back = sum - h;
        const Pair lost = (h - (sum - back)) + (prod - back);
        store_pair(yh + 2 * c, sum);
        store_pair(yl + 2 * c, load_pair(yl + 2 * c) + (lost + err + lv * xj[c]));
      }
    }
  }
}

// A power of two that brings the largest magnitude of v below 2^500, where
// the splits cannot overflow; 1 when it is there already (or not finite).
double scale_below(double largest) {
  if (!(largest >= 0x1p500) || std::isinf(largest)) return 1.0;
  return std::ldexp(1.0, 500 - std::ilogb(largest));
}

// The width of the run a group of g cases takes: 1, 2, 4 or 8.
size_t width_for(size_t g) {
  if (g > kResidualGroup) vlx_base::panic("a residual group larger than its runs");
  size_t w = 1;
  while (w < g) w *= 2;
  return w;
}

}  // namespace

void largest_residuals(const vlx_solver::CscMatrix& k, std::span<const ResidualCase> group, double* out) {
  if (group.empty()) return;
  const size_t n = k.cols(), w = width_for(group.size());
  const std::vector<double> x = side_by_side(group, n, w);
  std::vector<double> y(n * w, 0.0);
  switch (w) {
    case 1: product<1>(k, x.data(), y.data()); break;
    case 2: product<2>(k, x.data(), y.data()); break;
    case 4: product<4>(k, x.data(), y.data()); break;
    default: product<8>(k, x.data(), y.data()); break;
  }
  for (size_t c = 0; c < group.size(); ++c) {
    double largest = 0.0;
    for (size_t i = 0; i < group[c].m && !std::isnan(largest); ++i) {
      const double e = std::fabs(group[c].f[i] - y[i * w + c]);
      if (!(e <= largest)) largest = e;
    }
    out[c] = largest;
  }
}

void exact_residuals(const vlx_solver::CscMatrix& k, const vlx_solver::CscMatrix& rounding,
                     std::span<const ResidualCase> group, double* const* r) {
  if (group.empty()) return;
  if (rounding.nnz() != k.nnz() || rounding.cols() != k.cols())
    vlx_base::panic("the rounding of K has another pattern than K");
  const size_t n = k.cols(), w = std::max<size_t>(2, width_for(group.size()));
  double k_largest = 0.0, u_largest = 0.0;
  for (double v : k.values()) k_largest = std::max(k_largest, std::fabs(v));
  for (const ResidualCase& c : group)
    for (size_t j = 0; j < n; ++j) u_largest = std::max(u_largest, std::fabs(c.u[j]));
  const double k_scale = scale_below(k_largest), u_scale = scale_below(u_largest);
  const SplitSide x = split_side(group, n, w, u_scale);
  std::vector<double> y_hi(n * w, 0.0), y_lo(n * w, 0.0);
  switch (w) {
    case 2: exact_product<2>(k, rounding, k_scale, x, y_hi.data(), y_lo.data()); break;
    case 4: exact_product<4>(k, rounding, k_scale, x, y_hi.data(), y_lo.data()); break;
    default: exact_product<8>(k, rounding, k_scale, x, y_hi.data(), y_lo.data()); break;
  }
  // F - y_hi - y_lo, the cancelling difference taken exactly (two-sum) and
  // scaled back (by powers of two: exact).
  const double back = 1.0 / (k_scale * u_scale);
  for (size_t c = 0; c < group.size(); ++c) {
    const size_t m = group[c].m;
    for (size_t i = 0; i < n; ++i) {
      if (i >= m) {
        r[c][i] = 0.0;
        continue;
      }
      const double f = group[c].f[i] * k_scale * u_scale, h = -y_hi[i * w + c];
      const double d = f + h, b = d - f;
      const double lost = (f - (d - b)) + (h - b);
      r[c][i] = (d + (lost - y_lo[i * w + c])) * back;
    }
  }
}

}  // namespace vlx_analysis::statics
