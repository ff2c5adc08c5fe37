// Rigid-link transformation of bar-end eccentricities.
#pragma once
#include <optional>

#include "elements/frame_types.hpp"
#include "model/model.hpp"

namespace vlx_elements {

// 12x12 T mapping node DOFs (global axes) to bar-end DOFs: each present
// offset e (global components, node to bar end) moves its end by
// u_end = u_node + theta_node x e.  Absent offsets leave identity rows.
Mat12 exc_transform(const std::optional<vlx_model::Vec3>& ecc_or,
                    const std::optional<vlx_model::Vec3>& ecc_ex);

}  // namespace vlx_elements
