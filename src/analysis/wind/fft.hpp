// Discrete Fourier transform of any length in O(N log N): a self-sorting
// mixed-radix transform (passes of 4, 2, 3, 5 and any odd factor up to 97),
// Bluestein's chirp transform for lengths with a larger prime factor, and
// the transform of a real signal through a complex one of half its length.
// Twiddles are built from two tables of directly evaluated roots (one
// rounded product each), not by recurrence, so the error stays at a few ulps
// of the largest term times log N.
#pragma once
#include <complex>
#include <vector>

#include "base/stop.hpp"

namespace vlx_analysis::wind {

// X_k = sum_i x_i exp(-2 pi i k i / N), k = 0..N-1, in place.  Asks `stop`
// between passes; returns false (x unspecified) when a stop was requested.
bool dft_forward(std::vector<std::complex<double>>& x, vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

// X_k of the real signal x for k = 0..N/2 (the rest is their conjugate
// mirror), written to `out` (N/2 + 1 entries; empty for N = 0).  Same stop
// rule as dft_forward.
bool dft_real_forward(const std::vector<double>& x, std::vector<std::complex<double>>& out,
                      vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

}  // namespace vlx_analysis::wind
