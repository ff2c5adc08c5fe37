// SymbolicStructure accessors over the backend's symbolic factor.
#include "solver/symbolic_structure.hpp"

#include "solver/cholmod_backend.hpp"

namespace vlx_solver {

// Answers questions about an analysed structure from the symbolic factor it owns: the dimension,
// layout and ordering come from that factor, the value count from a number stored beside it.
// Nothing here changes the structure.
SymbolicStructure::SymbolicStructure(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SymbolicStructure::~SymbolicStructure() = default;

uint64_t SymbolicStructure::dim() const { return impl_->factor->n; }
uint64_t SymbolicStructure::value_count() const { return impl_->value_count; }
SymbolicStructure::Layout SymbolicStructure::layout() const {
  return impl_->factor->is_super ? Layout::Supernodal : Layout::Simplicial;
}
// Entry k is the matrix row eliminated at step k: {2, 0, 1} takes row 2 first.
std::vector<uint64_t> SymbolicStructure::permutation() const {
  const auto* perm = static_cast<const SuiteSparse_long*>(impl_->factor->Perm);
  return std::vector<uint64_t>(perm, perm + impl_->factor->n);
}

}  // namespace vlx_solver
