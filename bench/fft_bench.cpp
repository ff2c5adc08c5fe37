// Timing of the transform behind `periodogram` alone, without the Python
// list in and out: the real transform of 10^6 samples (2^6 5^6, mixed radix),
// 2^20 (radix 4 and 2), 999 999 (3^3 7 11 13 37, odd passes) and the prime
// 10^6 + 3 (Bluestein), best of five.  bench/wind_periodogram_bench.py puts
// the whole call beside numpy's rfft.  A stand-alone program, not part of
// the test suites; cmake -DVLX_BUILD_BENCH=ON builds it.
#include <complex>
#include <cstdio>
#include <random>
#include <vector>

#include "analysis/wind/fft.hpp"

#include "bench_clock.hpp"

int main() {
  for (size_t n : {size_t{1000000}, size_t{1} << 20, size_t{999999}, size_t{1000003}}) {
    std::vector<double> x(n);
    std::mt19937_64 gen(n);
    std::normal_distribution<double> normal;
    for (double& v : x) v = normal(gen);
    std::vector<std::complex<double>> out;
    double best = 1e300;
    for (int r = 0; r < 5; ++r) {
      const auto t0 = bench::Clock::now();
      vlx_analysis::wind::dft_real_forward(x, out);
      const double t = bench::seconds_since(t0);
      if (t < best) best = t;
    }
    std::printf("n = %8zu: real transform %.4f s (best of 5), %zu bins\n", n, best, out.size());
  }
  return 0;
}
