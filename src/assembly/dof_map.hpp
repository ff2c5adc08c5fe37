// DofMap: equation numbers of the free degrees of freedom.  Full DOF index =
// node position * 6 + component (ux, uy, uz, rx, ry, rz in node axes); free
// DOFs are numbered in ascending full index.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "assembly/assembly_error.hpp"
#include "base/result.hpp"
#include "model/index.hpp"
#include "model/model.hpp"

namespace vlx_assembly {

struct DofMap {
  // Marks a fixed DOF in `entries`.
  static constexpr size_t kFixed = SIZE_MAX;

  std::vector<size_t> entries;  // 6 * n_nodes; equation number or kFixed
  size_t dofs_per_node = 6;
  size_t n_nodes = 0;
  size_t n_free = 0;

  // Fixes the components the analysis option leaves inactive and those any
  // support blocks, then numbers the rest.  Fails on a support of an unknown
  // node, and when nothing is left free unless `none_free_ok`.
  static vlx_base::Result<DofMap, AssemblyError> build(const vlx_model::Model& model,
                                                       const vlx_model::Index& index, bool none_free_ok = false);

  std::optional<size_t> equation(size_t full) const {
    const size_t e = entries[full];
    if (e == kFixed) return std::nullopt;
    return e;
  }
  bool is_free(size_t full) const { return entries[full] != kFixed; }
  size_t full_index(size_t node_pos, size_t comp) const { return node_pos * dofs_per_node + comp; }
  size_t n_full() const { return entries.size(); }
};

}  // namespace vlx_assembly
