// The EN 1991-2 railway load models: LM71 as a pattern and as its most
// adverse application on an influence line, the HSLM-A universal trains,
// the HSLM-B chart, the dynamic factors and the errors of these models.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "analysis/convoy_pattern.hpp"
#include "analysis/traffic/sweeps.hpp"
#include "base/result.hpp"

namespace vlx_analysis::traffic {

struct InvalidAlpha {
  double alpha;
};
struct NonPositiveLength {
  double length;
};
struct HslmBSpan {
  double span;
};
struct ModelFreeHslmSweep {
  std::string operation;
};
struct UnknownTrackMaintenance {
  std::string word;  // as folded
};
struct RailwayError {
  std::variant<InvalidAlpha, NonPositiveLength, HslmBSpan, ModelFreeHslmSweep, UnknownTrackMaintenance> kind;
  std::string message() const;
};

// Whether alpha is exactly one of the LM71 classification factors.
bool valid_alpha(double alpha);

vlx_base::Result<ConvoyPattern, RailwayError> lm71_pattern(double alpha, double tail_length);

// The LM71 extreme: a refused alpha, or a step count that cannot be counted.
using Lm71Error = std::variant<RailwayError, SweepError>;
vlx_base::Result<Extremes, Lm71Error> lm71_extreme(const statics::InfluenceLine& line, uint64_t steps, double alpha,
                                                   vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

// Universal train index 0..9 (train k of the standard is index k - 1).
ConvoyPattern hslm_a(size_t index);

// The table of the standard for train index 0..9.
struct HslmAParams {
  uint64_t n_coaches;  // intermediate coaches N
  double coach_length_d;
  double axle_spacing_d;
  double point_force_kn;
};
HslmAParams hslm_a_params(size_t index);

struct HslmB {
  uint64_t n;
  double d;
};
vlx_base::Result<HslmB, RailwayError> hslm_b_nd(double span);

enum class TrackMaintenance { Careful, Standard };
// ASCII capitals folded, nothing trimmed; any other word is refused.
vlx_base::Result<TrackMaintenance, RailwayError> track_maintenance(std::string_view text);

// The bounded factors for a determinant length that is finite and > 0
// (callers check it with `determinant_length`); at and below 0.04 m, where
// sqrt(L) - 0.2 is no longer positive, the cap.
double phi2(double l_phi);
double phi3(double l_phi);
vlx_base::Status<RailwayError> determinant_length(double l_phi);

}  // namespace vlx_analysis::traffic
