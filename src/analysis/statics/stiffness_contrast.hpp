// The bar a stiffness too ill-conditioned for double precision is owed to,
// for the refusals of the static pipeline: a bar far stiffer than one beside
// it (a very short bar among long ones is one), or else a bar far shorter
// than its section is deep.  Nothing stands out in a model whose trouble is
// a near-mechanism (a spring far softer than the bars it holds).
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "assembly/bar_kinematics.hpp"
#include "model/index.hpp"

namespace vlx_analysis::statics {

// A bar stiffer than every other one at a node it shares by this factor or
// more is named.
inline constexpr double kNamedContrast = 1e4;
// A bar shorter than this share of its section's depth is named.
inline constexpr double kNamedShortness = 1e-2;

// A clause naming the bar and its contrast ("bar 7 is 1.2e7 times as stiff
// as bar 6 beside it; ..."), or nothing when no bar stands out.  `bar_ids`
// is the id -> position map of the bars.  The bar at index `hint` of `bars`
// (where a refusal found its worst value) is named when it stands out
// itself.
std::optional<std::string> stiffness_contrast(const std::vector<vlx_assembly::BarKinematics>& bars,
                                              const vlx_model::IdMap& bar_ids, size_t hint = SIZE_MAX);

// The id of the bar at model position `pos` (a scan: for messages).
vlx_model::Id bar_id_at(const vlx_model::IdMap& bar_ids, size_t pos);

}  // namespace vlx_analysis::statics
