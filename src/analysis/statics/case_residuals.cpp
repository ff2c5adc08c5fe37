// Residuals of a group of cases on the stored stiffness.  The group's
// solutions are laid side by side, a row of K's dimension per DOF, so that
// each stored entry of K meets the group's values in one contiguous run;
// every case's sums still run in the order of a product of its own.
#include "analysis/statics/case_residuals.hpp"

#include <cmath>
#include <cstring>
#include <immintrin.h>
#include <vector>

#include "base/panic.hpp"
#include "pool/pool.hpp"

namespace vlx_analysis::statics {

namespace {

// The group's solutions side by side: x[j * w + c] = u_c[j] (0 in the
// lanes past the group), times `scale`.
void side_by_side(std::span<const ResidualCase> group, size_t n, size_t w, double scale, std::vector<double>& x) {
  x.assign(n * w, 0.0);
  const size_t g = group.size();
  for (size_t j = 0; j < n; ++j)
    for (size_t c = 0; c < g; ++c) x[j * w + c] = group[c].u[j] * scale;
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

// The halves of the group's scaled solutions side by side (x as
// side_by_side gives them).
void split_halves(const std::vector<double>& x, std::vector<double>& hi, std::vector<double>& lo) {
  hi.resize(x.size());
  lo.resize(x.size());
  for (size_t k = 0; k < x.size(); ++k) {
    const double a = x[k], c = kSplitter * a;
    hi[k] = c - (c - a);
    lo[k] = a - hi[k];
  }
}

// K x + rounding x for W (even) cases side by side, as unevaluated sums
// y_hi + y_lo: every product is split into its rounded value and its exact
// error, every addition into its rounded sum and its exact error
// (two-sum), and the errors summed in y_lo; `k_scale` scales K's entries
// (a power of two).  The rounding's products are rounding-sized: their own
// errors do not count.
template <size_t W>
void exact_product(const vlx_solver::CscMatrix& k, const std::vector<double>& rounding, double k_scale,
                   const ResidualRoom& x, double* y_hi, double* y_lo) {
  const auto& ptr = k.col_ptr();
  const auto& rows = k.row_idx();
  const auto& vals = k.values();
  const auto& low = rounding;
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

// The same on a processor with fused multiply-add: the error of a product
// a x is fma(a, x, -a x), exactly what the split gives, so both forms have
// the same bits; four cases to a register.
template <size_t W>
__attribute__((target("avx2,fma"))) void fused_product(const vlx_solver::CscMatrix& k,
                                                       const std::vector<double>& rounding, double k_scale,
                                                       const double* x, double* y_hi, double* y_lo) {
  static_assert(W % 4 == 0);
  const auto& ptr = k.col_ptr();
  const auto& rows = k.row_idx();
  const auto& vals = k.values();
  const auto& low = rounding;
  constexpr size_t Q = W / 4;
  for (size_t j = 0; j < k.cols(); ++j) {
    __m256d xj[Q];
    for (size_t c = 0; c < Q; ++c) xj[c] = _mm256_loadu_pd(x + j * W + 4 * c);
    for (uint64_t p = ptr[j]; p < ptr[j + 1]; ++p) {
      const __m256d av = _mm256_set1_pd(vals[p] * k_scale), lv = _mm256_set1_pd(low[p] * k_scale);
      double* yh = y_hi + rows[p] * W;
      double* yl = y_lo + rows[p] * W;
      for (size_t c = 0; c < Q; ++c) {
        const __m256d prod = _mm256_mul_pd(av, xj[c]);
        const __m256d err = _mm256_fmsub_pd(av, xj[c], prod);
        const __m256d h = _mm256_loadu_pd(yh + 4 * c);
        const __m256d sum = _mm256_add_pd(h, prod);
        const __m256d back = _mm256_sub_pd(sum, h);
        const __m256d lost =
            _mm256_add_pd(_mm256_sub_pd(h, _mm256_sub_pd(sum, back)), _mm256_sub_pd(prod, back));
        _mm256_storeu_pd(yh + 4 * c, sum);
        const __m256d more = _mm256_add_pd(_mm256_add_pd(lost, err), _mm256_mul_pd(lv, xj[c]));
        _mm256_storeu_pd(yl + 4 * c, _mm256_add_pd(_mm256_loadu_pd(yl + 4 * c), more));
      }
    }
  }
}

bool has_fused_multiply_add() {
  static const bool yes = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return yes;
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

void largest_residuals(const vlx_solver::CscMatrix& k, std::span<const ResidualCase> group, double* out,
                       ResidualRoom& room) {
  if (group.empty()) return;
  const size_t n = k.cols(), w = width_for(group.size());
  side_by_side(group, n, w, 1.0, room.x);
  room.y.assign(n * w, 0.0);
  const double* x = room.x.data();
  double* y = room.y.data();
  switch (w) {
    case 1: product<1>(k, x, y); break;
    case 2: product<2>(k, x, y); break;
    case 4: product<4>(k, x, y); break;
    default: product<8>(k, x, y); break;
  }
  // One sweep over the rows for the whole group.
  const size_t g = group.size();
  double largest[kResidualGroup] = {};
  for (size_t i = 0; i < n; ++i)
    for (size_t c = 0; c < g; ++c) {
      if (i >= group[c].m || std::isnan(largest[c])) continue;
      const double e = std::fabs(group[c].f[i] - y[i * w + c]);
      if (!(e <= largest[c])) largest[c] = e;
    }
  std::copy(largest, largest + g, out);
}

void exact_residuals(const vlx_solver::CscMatrix& k, const std::vector<double>& rounding, double k_largest,
                     std::span<const ResidualCase> group, double* const* r, ResidualRoom& room) {
  if (group.empty()) return;
  if (rounding.size() != k.nnz()) vlx_base::panic("the rounding of K has another pattern than K");
  const size_t n = k.cols(), w = std::max<size_t>(2, width_for(group.size()));
  double u_largest = 0.0;
  for (const ResidualCase& c : group)
    for (size_t j = 0; j < n; ++j) u_largest = std::max(u_largest, std::fabs(c.u[j]));
  const double k_scale = scale_below(k_largest), u_scale = scale_below(u_largest);
  const bool fused = w >= 4 && has_fused_multiply_add();
  side_by_side(group, n, w, u_scale, room.x);
  if (!fused) split_halves(room.x, room.hi, room.lo);
  room.y.assign(n * w, 0.0);
  room.y_low.assign(n * w, 0.0);
  double* y_hi = room.y.data();
  double* y_lo = room.y_low.data();
  if (fused && w == 4) {
    fused_product<4>(k, rounding, k_scale, room.x.data(), y_hi, y_lo);
  } else if (fused) {
    fused_product<8>(k, rounding, k_scale, room.x.data(), y_hi, y_lo);
  } else {
    switch (w) {
      case 2: exact_product<2>(k, rounding, k_scale, room, y_hi, y_lo); break;
      case 4: exact_product<4>(k, rounding, k_scale, room, y_hi, y_lo); break;
      default: exact_product<8>(k, rounding, k_scale, room, y_hi, y_lo); break;
    }
  }
  // F - y_hi - y_lo, the cancelling difference taken exactly (two-sum) and
  // scaled back (by powers of two: exact).
  const double back = 1.0 / (k_scale * u_scale);
  for (size_t i = 0; i < n; ++i)
    for (size_t c = 0; c < group.size(); ++c) {
      if (i >= group[c].m) {
        r[c][i] = 0.0;
        continue;
      }
      const double f = group[c].f[i] * k_scale * u_scale, h = -y_hi[i * w + c];
      const double d = f + h, b = d - f;
      const double lost = (f - (d - b)) + (h - b);
      r[c][i] = (d + (lost - y_lo[i * w + c])) * back;
    }
}

void for_each_group(size_t groups, const std::function<void(size_t, ResidualRoom&)>& group) {
  const size_t lanes = std::min(groups, std::max<size_t>(1, vlx_pool::num_threads()));
  vlx_pool::parallel_for(lanes, [&](size_t lane) {
    ResidualRoom room;
    for (size_t g = lane; g < groups; g += lanes) group(g, room);
  });
}

}  // namespace vlx_analysis::statics
