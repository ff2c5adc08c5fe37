// The fast transform against the direct sum over lengths that take every
// radix pass (4, 2, 3, 5, other odd factors) and the chirp path, the real
// transform against the same sum, and the stop between passes.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "analysis/wind/fft.hpp"

namespace {

using cplx = std::complex<double>;
using vlx_analysis::wind::dft_forward;

// Reference transform straight from the definition, with the negative exponent and no scaling. It
// costs n * n terms, which keeps the lengths below to a few thousand.
std::vector<cplx> direct(const std::vector<cplx>& x) {
  const size_t n = x.size();
  std::vector<cplx> out(n);
  for (size_t k = 0; k < n; ++k)
    for (size_t i = 0; i < n; ++i) {
      // Whole turns are dropped in integers before the angle is formed, so it stays within one
      // turn and large k * i cost no accuracy: n = 4, k = i = 3 gives 9 % 4 = 1, a quarter turn.
      const double a = -2.0 * 3.141592653589793 * static_cast<double>((k * i) % n) / static_cast<double>(n);
      out[k] += x[i] * cplx(std::cos(a), std::sin(a));
    }
  return out;
}

TEST(Fft, EqualsTheDirectSumForEveryLengthUpTo70AndALargePrime) {
  std::vector<size_t> sizes;
  for (size_t n = 1; n <= 70; ++n) sizes.push_back(n);
  for (size_t n : {1024, 1009, 2 * 97, 2 * 101, 3 * 5 * 7 * 11, 4000, 2 * 3 * 3 * 5 * 5 * 4}) sizes.push_back(n);
  for (size_t n : sizes) {
    std::vector<cplx> x(n);
    for (size_t i = 0; i < n; ++i) x[i] = {std::sin(0.7 * static_cast<double>(i) + 0.3), std::cos(1.3 * static_cast<double>(i * i % 17))};
    // Taken before the call below, which overwrites x with its transform.
    const std::vector<cplx> want = direct(x);
    double scale = 0.0;
    // The tolerance is relative to the largest bin: a bin that nearly cancels holds only rounding
    // error and would fail a bound relative to itself.
    for (const auto& v : want) scale = std::max(scale, std::abs(v));
    ASSERT_TRUE(dft_forward(x));
    for (size_t k = 0; k < n; ++k) EXPECT_LE(std::abs(x[k] - want[k]), 1e-12 * scale) << "n " << n << " k " << k;
  }
}

TEST(Fft, RealTransformEqualsTheDirectSumOnTheHalfSpectrum) {
  std::vector<size_t> sizes;
  for (size_t n = 1; n <= 40; ++n) sizes.push_back(n);
  for (size_t n : {1000, 1001, 1155, 2 * 1009, 4096}) sizes.push_back(n);
  for (size_t n : sizes) {
    std::vector<double> x(n);
    for (size_t i = 0; i < n; ++i) x[i] = std::sin(0.37 * static_cast<double>(i * i % 23) + 0.1) + 0.25;
    const std::vector<cplx> want = direct(std::vector<cplx>(x.begin(), x.end()));
    double scale = 0.0;
    for (const auto& v : want) scale = std::max(scale, std::abs(v));
    std::vector<cplx> got;
    ASSERT_TRUE(vlx_analysis::wind::dft_real_forward(x, got));
    // Real input makes bin n - k the conjugate of bin k, so n / 2 + 1 bins hold everything: 3 for
    // n = 4 and for n = 5.
    ASSERT_EQ(got.size(), n / 2 + 1) << n;
    for (size_t k = 0; k <= n / 2; ++k) EXPECT_LE(std::abs(got[k] - want[k]), 1e-12 * scale) << "n " << n << " k " << k;
  }
  std::vector<cplx> none;
  EXPECT_TRUE(vlx_analysis::wind::dft_real_forward({}, none));
  EXPECT_TRUE(none.empty());
}

struct StopAfter final : vlx_base::StopCheck {
  int left;
  explicit StopAfter(int n) : left(n) {}
  // StopAfter(3) answers false three times, then true from the fourth call on.
  bool requested() override { return left-- <= 0; }
};

TEST(Fft, StopsBetweenPasses) {
  for (size_t n : {size_t{4096}, size_t{3001}, size_t{1000000}}) {
    std::vector<cplx> x(n, cplx(1.0, 0.0));
    StopAfter stop(3);
    EXPECT_FALSE(dft_forward(x, stop)) << n;
    std::vector<cplx> out;
    // A fresh counter, since the first one is already spent.
    StopAfter stop_real(3);
    EXPECT_FALSE(vlx_analysis::wind::dft_real_forward(std::vector<double>(2 * n, 1.0), out, stop_real)) << n;
  }
}

}  // namespace
