// Numbering of the free DOFs.
#include "assembly/dof_map.hpp"

#include "text/format.hpp"

namespace vlx_assembly {

// Gathers one fixed flag per full DOF from the option and the supports, then gives the unflagged
// DOFs consecutive numbers in a single ascending sweep, so fixed DOFs leave no gaps.
vlx_base::Result<DofMap, AssemblyError> DofMap::build(const vlx_model::Model& model,
                                                      const vlx_model::Index& index, bool none_free_ok) {
  const size_t n = model.nodes.size();
  std::vector<uint8_t> fixed(6 * n, 0);
  for (size_t p = 0; p < n; ++p)
    for (int c = 0; c < 6; ++c)
      if (!vlx_model::dof_active(model.option, c)) fixed[6 * p + c] = 1;
  // Flags only accumulate: nothing frees what the option or another support fixed.
  for (const vlx_model::Support& s : model.supports) {
    const auto pos = vlx_model::lookup(index.nodes, s.node);
    if (!pos) return vlx_base::Err{AssemblyError::bad_reference(vlx_text::format("support node {}", s.node))};
    for (int c = 0; c < 6; ++c)
      if (s.blocked[c]) fixed[6 * *pos + c] = 1;
  }
  DofMap map;
  map.n_nodes = n;
  map.entries.assign(6 * n, kFixed);
  size_t next = 0;
  // For a single node free in components 2 and 4 only, entries[2] is 0, entries[4] is 1 and n_free
  // becomes 2.
  for (size_t j = 0; j < 6 * n; ++j)
    if (!fixed[j]) map.entries[j] = next++;
  if (next == 0 && !none_free_ok) return vlx_base::Err{AssemblyError::no_free_dofs()};
  map.n_free = next;
  return map;
}

}  // namespace vlx_assembly
