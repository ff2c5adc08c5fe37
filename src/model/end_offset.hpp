// Whether a bar end has a rigid offset: the one place that decides it.  Every
// route that writes a bar's offsets (the Python Model, the YAML deck, the RK5
// deck) passes them through here, so a zero vector (either sign of zero) is
// stored as no offset and every analysis reads that bar exactly as the bar
// drawn without one.  A non-finite vector stays, for validation to refuse.
#pragma once
#include <optional>

#include "model/model.hpp"

namespace vlx_model {

inline std::optional<Vec3> end_offset(const Vec3& v) {
  if (v.x == 0.0 && v.y == 0.0 && v.z == 0.0) return std::nullopt;
  return v;
}

inline std::optional<Vec3> end_offset(const std::optional<Vec3>& v) {
  if (!v) return std::nullopt;
  return end_offset(*v);
}

}  // namespace vlx_model
