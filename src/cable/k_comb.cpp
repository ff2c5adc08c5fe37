// Ernst's combined axial and sag stiffness of a cable chord.
#include "cable/k_comb.hpp"

#include <cmath>
#include <limits>

#include "text/format.hpp"

namespace vlx_cable::surrogate {

using vlx_base::Err;

// Rejects bad input before any division; the finiteness tests come first because a NaN would pass
// the sign tests below. The chord then acts as two springs in series, one for axial stretch and
// one for sag.
vlx_base::Result<KCombResult, CableError> k_comb(double ea, double lc, double w, double h) {
  if (!std::isfinite(ea)) return Err{CableError::non_finite("ea")};
  if (!std::isfinite(lc)) return Err{CableError::non_finite("lc")};
  if (!std::isfinite(w)) return Err{CableError::non_finite("w")};
  if (!std::isfinite(h)) return Err{CableError::non_finite("h")};
  if (ea <= 0.0) return Err{CableError::non_positive_ea(ea)};
  if (lc <= 0.0) return Err{CableError::non_positive_l0(lc)};
  if (w < 0.0) return Err{CableError::negative_weight(w)};
  if (h <= 0.0) return Err{CableError::non_positive_target(h)};

  KCombResult r;
  r.k_axial = ea / lc;
  // A weightless chord has no sag, and the k_sag formula would divide by zero, so the result is
  // the axial stiffness alone, without a note.
  if (w == 0.0) {
    r.chi = 0.0;
    r.k_sag = std::numeric_limits<double>::infinity();
    r.k_comb = r.k_axial;
    return r;
  }
  r.chi = w * lc / h;
  r.k_sag = 12.0 * h * h * h / (w * w * lc * lc * lc);
  // With w = 1, Lc = 100, H = 1000 and EA = 1.2e6 both stiffnesses are 12000, so the chord gets
  // 6000.
  r.k_comb = 1.0 / (1.0 / r.k_sag + 1.0 / r.k_axial);
  // The note is advisory: the surrogate stiffness is still returned.
  if (r.chi > kSagParameterThreshold) {
    r.note = vlx_text::format(
        "NOTE: cable sag parameter w*Lc/H = {:.6} exceeds {}: the linear (Ernst) surrogate "
        "stiffness error bound chi^2/10 = {:.3e} exceeds 1e-3 relative; use the exact catenary "
        "regime",
        r.chi, kSagParameterThreshold, r.chi * r.chi / 10.0);
  }
  return r;
}

}  // namespace vlx_cable::surrogate
