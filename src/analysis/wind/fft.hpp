// Discrete Fourier transform of any length in O(N log N): radix-2 for
// powers of two, Bluestein's chirp transform (three power-of-two transforms)
// otherwise.  Twiddles and chirps are evaluated directly, not by recurrence,
// so the error stays at a few ulps of the largest term times log N.
#pragma once
#include <complex>
#include <vector>

#include "base/stop.hpp"

namespace vlx_analysis::wind {

// X_k = sum_i x_i exp(-2 pi i k i / N), k = 0..N-1, in place.  Asks `stop`
// between passes; returns false (x unspecified) when a stop was requested.
bool dft_forward(std::vector<std::complex<double>>& x, vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

}  // namespace vlx_analysis::wind
