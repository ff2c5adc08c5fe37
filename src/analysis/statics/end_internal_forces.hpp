// The step from a bar's end forces to its internal forces at an end, the one
// sign convention every table and envelope of bar-end values reads through.
// The end forces are those the nodes exert on the bar, local axes
// [N, Ty, Tz, Mx, My, Mz] at the origin then at the extremity; the internal
// forces run from minus the origin end force to the extremity end force, so N
// is tension-positive.
#pragma once
#include <array>
#include <cstddef>

namespace vlx_analysis::statics {

// The internal forces [N, Ty, Tz, Mx, My, Mz] at end 0 (origin: the end
// forces negated) or end 1 (extremity: the end forces as stored).
inline std::array<double, 6> end_internal_forces(const std::array<double, 12>& f_local, size_t end) {
  std::array<double, 6> f{};
  for (size_t k = 0; k < 6; ++k) f[k] = end == 0 ? -f_local[k] : f_local[6 + k];
  return f;
}

}  // namespace vlx_analysis::statics
