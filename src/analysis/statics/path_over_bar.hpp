// Which bars a path of load nodes runs along, read from the structure's
// bars and the lengths of their chains, so that it holds on a deck of any
// shape (cambered, curved in plan, skew, far from the origin) and whatever
// else the deck's nodes are joined to (bracing, stays, hangers).  Between
// two consecutive load nodes that a bar joins the path runs along that bar;
// between two that no bar joins it runs along the nodes the list skipped:
// the shortest chain of bars that links them, a chain measured by the
// lengths of its bars.  Where no chain links them, or another as short does
// to the rounding of the coordinates (a path crossing from girder to girder
// over a cell of a grillage), it runs along no bar.
#pragma once
#include <array>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace vlx_analysis::statics {

// A node position that stands for a load node the model does not hold.
inline constexpr size_t kNoNode = static_cast<size_t>(-1);

// The first k at which the path runs from path[k] to path[k + 1] over the
// bar joining nodes e1 and e2 without being that bar itself: every chain
// between them that avoids the bar is longer than the one over it, so one
// of its end nodes (or both) is missing from the list there.  `at` holds
// each node's coordinates, `bar_ends` the two end nodes of every bar
// (positions below at.size()); nodes of `path` are positions, kNoNode for
// an unknown one (no segment touching it is read).  Cost: two sweeps of
// the structure's bars, and for each segment no bar joins a search of the
// nodes about its own chain.
std::optional<size_t> segment_over_bar(const std::vector<std::array<double, 3>>& at,
                                       const std::vector<std::pair<size_t, size_t>>& bar_ends,
                                       const std::vector<size_t>& path, size_t e1, size_t e2);

}  // namespace vlx_analysis::statics
