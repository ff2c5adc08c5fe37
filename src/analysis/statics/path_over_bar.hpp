// Which bars a path of load nodes runs along, read from the structure's
// connections alone, so that it holds on a deck of any shape (cambered,
// curved in plan, skew, far from the origin).  Between two consecutive load
// nodes that a bar joins the path runs along that bar; between two that no
// bar joins it runs along the nodes the list skipped: the one shortest chain
// of bars that links them.  Where no chain links them, or several of the
// same fewest bars do (a path crossing from one girder to another, nodes on
// a line no bar follows), it runs along no bar.
#pragma once
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace vlx_analysis::statics {

// A node position that stands for a load node the model does not hold.
inline constexpr size_t kNoNode = static_cast<size_t>(-1);

// The first k at which the path runs from path[k] to path[k + 1] over the
// bar joining nodes e1 and e2 without being that bar itself: the bar lies
// on the skipped chain between them, so one of its end nodes (or both) is
// missing from the list there.  `bar_ends` holds the two end nodes of every
// bar (positions below node_count); nodes of `path` are positions, kNoNode
// for an unknown one (no segment touching it is read).  Cost: two sweeps of
// the structure's connections, and for each segment no bar joins one sweep
// of the nodes within its chain's reach.
std::optional<size_t> segment_over_bar(size_t node_count, const std::vector<std::pair<size_t, size_t>>& bar_ends,
                                       const std::vector<size_t>& path, size_t e1, size_t e2);

}  // namespace vlx_analysis::statics
