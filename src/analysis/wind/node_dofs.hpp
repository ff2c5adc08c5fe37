// Where the per-DOF vectors of a wind result keep the components of a node.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>

namespace vlx_analysis::wind {

struct NodeDofs {
  std::map<int64_t, size_t> node_index;  // node id -> position in the model
  size_t dofs_per_node = 6;

  // Index of (node, component) in the per-DOF vectors; absent for an
  // unknown node or a component not below dofs_per_node.
  std::optional<size_t> dof(int64_t node, size_t component) const {
    if (component >= dofs_per_node) return std::nullopt;
    auto it = node_index.find(node);
    if (it == node_index.end()) return std::nullopt;
    return it->second * dofs_per_node + component;
  }
};

}  // namespace vlx_analysis::wind
