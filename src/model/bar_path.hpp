// The nodes of a set of bars in order along them, when the bars form one
// simple path: a deck given as a list of bars, read as the node list a line
// along it needs.
#pragma once
#include <string>
#include <vector>

#include "model/model.hpp"

namespace vlx_model {

struct BarPath {
  // The nodes from one end of the path to the other; empty with a fault.
  std::vector<Id> nodes;
  // Why the bars form no simple path (no bars, a bar the model lacks or
  // joining a node to itself, a branch, a loop, disjoint pieces); empty when
  // they form one.
  std::string fault;
};

// The path the bars `bars` (ids of bars of `model`, in any order and
// direction; a bar listed twice, or two bars joining the same two nodes,
// count as one link) form, listed from the end of smaller X, or on equal X
// so that the first listed bar runs from its origin node to its extremity.  A bar id repeated in
// the model names its first bar.
BarPath bar_path(const Model& model, const std::vector<Id>& bars);

}  // namespace vlx_model
