// The fast transform against the direct sum over lengths that take the
// radix-2 path and the chirp path, and its stop between passes.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "analysis/wind/fft.hpp"

namespace {

using cplx = std::complex<double>;
using vlx_analysis::wind::dft_forward;

std::vector<cplx> direct(const std::vector<cplx>& x) {
  const size_t n = x.size();
  std::vector<cplx> out(n);
  for (size_t k = 0; k < n; ++k)
    for (size_t i = 0; i < n; ++i) {
      // The product k * i is reduced modulo n before it becomes an angle, which keeps the angle
      // within one turn and the sine and cosine accurate. For n = 1024 and k = i = 1023 the
      // remainder is 1.
      const double a = -2.0 * 3.141592653589793 * static_cast<double>((k * i) % n) / static_cast<double>(n);
      out[k] += x[i] * cplx(std::cos(a), std::sin(a));
    }
  return out;
}

TEST(Fft, EqualsTheDirectSumForEveryLengthUpTo70AndALargePrime) {
  std::vector<size_t> sizes;
  for (size_t n = 1; n <= 70; ++n) sizes.push_back(n);
  sizes.push_back(1024);
  sizes.push_back(1009);
  for (size_t n : sizes) {
    std::vector<cplx> x(n);
    for (size_t i = 0; i < n; ++i) x[i] = {std::sin(0.7 * static_cast<double>(i) + 0.3), std::cos(1.3 * static_cast<double>(i * i % 17))};
    const std::vector<cplx> want = direct(x);
    // Rounding errors follow the largest output, so the bound uses that and not the single term,
    // which may be close to zero.
    double scale = 0.0;
    for (const auto& v : want) scale = std::max(scale, std::abs(v));
    ASSERT_TRUE(dft_forward(x));
    for (size_t k = 0; k < n; ++k) EXPECT_LE(std::abs(x[k] - want[k]), 1e-12 * scale) << "n " << n << " k " << k;
  }
}

// Answers no to the first n questions and yes from then on: with n = 3 the fourth question stops
// the work.
struct StopAfter final : vlx_base::StopCheck {
  int left;
  explicit StopAfter(int n) : left(n) {}
  bool requested() override { return left-- <= 0; }
};

TEST(Fft, StopsBetweenPasses) {
  // One length is a power of two and the other is not, so both paths must ask more than three
  // times.
  for (size_t n : {size_t{4096}, size_t{3001}}) {
    std::vector<cplx> x(n, cplx(1.0, 0.0));
    StopAfter stop(3);
    EXPECT_FALSE(dft_forward(x, stop)) << n;
  }
}

}  // namespace
