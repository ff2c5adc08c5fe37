// Radix-2 and Bluestein transforms behind dft_forward.
#include "analysis/wind/fft.hpp"

#include <cmath>
#include <cstdint>

namespace vlx_analysis::wind {

namespace {

using cplx = std::complex<double>;
constexpr double kPi = 3.141592653589793;

bool power_of_two(size_t n) { return n != 0 && (n & (n - 1)) == 0; }

// exp(-2 pi i k / n) for k = 0..n/2-1 (the radix-2 twiddles of size n).
std::vector<cplx> twiddles(size_t n) {
  std::vector<cplx> w(n / 2);
  for (size_t k = 0; k < n / 2; ++k) {
    const double a = -2.0 * kPi * static_cast<double>(k) / static_cast<double>(n);
    w[k] = {std::cos(a), std::sin(a)};
  }
  return w;
}

// Products are written out in real arithmetic: the library's complex
// product checks every result for NaN and is several times slower.
//
// In-place iterative radix-2 transform of size n = x.size() (a power of two),
// forward with w = twiddles(n), inverse (unscaled) with their conjugates.
bool radix2(std::vector<cplx>& x, const std::vector<cplx>& w, bool inverse, vlx_base::StopCheck& stop) {
  const size_t n = x.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(x[i], x[j]);
  }
  std::vector<cplx> tw(n / 2);
  for (size_t len = 2; len <= n; len <<= 1) {
    if (stop.requested()) return false;
    const size_t half = len / 2, step = n / len;
    // This pass's twiddles side by side.
    for (size_t k = 0; k < half; ++k) tw[k] = inverse ? std::conj(w[k * step]) : w[k * step];
    for (size_t s = 0; s < n; s += len) {
      cplx* lo = &x[s];
      cplx* hi = &x[s + half];
      for (size_t k = 0; k < half; ++k) {
        const double br = hi[k].real() * tw[k].real() - hi[k].imag() * tw[k].imag();
        const double bi = hi[k].real() * tw[k].imag() + hi[k].imag() * tw[k].real();
        const double ar = lo[k].real(), ai = lo[k].imag();
        lo[k] = {ar + br, ai + bi};
        hi[k] = {ar - br, ai - bi};
      }
    }
  }
  return true;
}

// exp(-i pi k^2 / n), with k^2 reduced modulo 2n first so the angle stays
// small and exact.
cplx chirp(uint64_t k, uint64_t n) {
  const uint64_t m = 2 * n;
  const uint64_t kk = static_cast<uint64_t>((static_cast<unsigned __int128>(k) * k) % m);
  const double a = -kPi * static_cast<double>(kk) / static_cast<double>(n);
  return {std::cos(a), std::sin(a)};
}

bool bluestein(std::vector<cplx>& x, vlx_base::StopCheck& stop) {
  const size_t n = x.size();
  size_t m = 1;
  while (m < 2 * n - 1) m <<= 1;
  std::vector<cplx> c(n);
  for (size_t k = 0; k < n; ++k) c[k] = chirp(k, n);
  std::vector<cplx> a(m, cplx(0.0, 0.0)), b(m, cplx(0.0, 0.0));
  for (size_t k = 0; k < n; ++k) a[k] = x[k] * c[k];
  b[0] = std::conj(c[0]);
  for (size_t k = 1; k < n; ++k) b[k] = b[m - k] = std::conj(c[k]);
  const std::vector<cplx> w = twiddles(m);
  if (!radix2(a, w, false, stop) || !radix2(b, w, false, stop)) return false;
  for (size_t k = 0; k < m; ++k) a[k] *= b[k];
  if (!radix2(a, w, true, stop)) return false;
  const double scale = 1.0 / static_cast<double>(m);
  for (size_t k = 0; k < n; ++k) x[k] = a[k] * scale * c[k];
  return true;
}

}  // namespace

bool dft_forward(std::vector<cplx>& x, vlx_base::StopCheck& stop) {
  if (x.size() <= 1) return true;
  if (power_of_two(x.size())) return radix2(x, twiddles(x.size()), false, stop);
  return bluestein(x, stop);
}

}  // namespace vlx_analysis::wind
