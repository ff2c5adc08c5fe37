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
// The bar whose forces a refusal found uncertain is named from this
// contrast on: it is rigid already for the bars beside it.
inline constexpr double kRigidContrast = 1e3;
// A bar shorter than this share of its section's depth is named.
inline constexpr double kNamedShortness = 1e-2;

// A clause naming the bar and its contrast ("bar 7 is 1.2e7 times as stiff
// as bar 6 beside it; ..."), or nothing when no bar stands out.  `bar_ids`
// is the id -> position map of the bars.  Without a hint every bar is
// looked at.  A refusal that found its worst value in the bar at index
// `hint` of `bars`, or in a spring at node position `hint_node`, looks only
// there: that bar when it stands out itself (from kRigidContrast on), else
// a bar beside it (or at that node) that stands out; a bar elsewhere in the
// model is not what made those values uncertain.
std::optional<std::string> stiffness_contrast(const std::vector<vlx_assembly::BarKinematics>& bars,
                                              const vlx_model::IdMap& bar_ids, size_t hint = SIZE_MAX,
                                              size_t hint_node = SIZE_MAX);

}  // namespace vlx_analysis::statics
