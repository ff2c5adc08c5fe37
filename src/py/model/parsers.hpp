// Small parsers and checks shared by the Python classes: DOF and
// internal-force component words, section properties from a dict, and the
// one-support-frame-per-node check.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/model.hpp"

namespace vantelorix {

// "dx".."rz" (ASCII case-insensitive, no trimming) -> 0..5; raises ValueError "unknown DOF '{}'".
size_t dof_index(std::string_view word);
// "n", "ty", "tz", "mx", "my", "mz" (ASCII case-insensitive) -> 0..5; raises ValueError.
size_t parse_component(std::string_view word);
// A Props record from the keys sx, sy, sz, ix, iy, iz, ipol (others ignored).
vlx_model::Props props_from_map(const std::map<std::string, double>& m);
// Raises ValueError when a non-zero angle conflicts with the node's existing support frame.
void reject_conflicting_rot_alpha(const std::vector<vlx_model::Support>& supports, vlx_model::Id node,
                                  std::optional<double> angle);
// Lower-cases ASCII letters A-Z only.
std::string ascii_lower(std::string_view s);
// Splits at runs of Unicode white space.
std::vector<std::string> split_whitespace(std::string_view s);

}  // namespace vantelorix
