// CholeskyFactor: the numeric L*L^T factor of P*A*P^T of a symmetric
// positive-definite matrix.
#pragma once
#include <cstdint>
#include <memory>

#include "solver/symbolic_structure.hpp"

namespace vlx_solver {

namespace detail {
// Forward-declared to keep CHOLMOD's headers out of this one; the class below is a move-only owner
// of the numeric values and shares the symbolic structure.
struct NumericFactor;
}

class CholeskyFactor {
 public:
  CholeskyFactor(std::unique_ptr<detail::NumericFactor> values, SharedStructure structure);
  CholeskyFactor(CholeskyFactor&&) noexcept;
  CholeskyFactor& operator=(CholeskyFactor&&) noexcept;
  ~CholeskyFactor();

  uint64_t dim() const;
  uint64_t value_count() const;
  const SharedStructure& structure() const { return structure_; }

  // Borrowed: moving the factor hands the same object to the new owner, and the reference ends
  // with that owner.
  const detail::NumericFactor& numeric() const { return *values_; }

 private:
  std::unique_ptr<detail::NumericFactor> values_;
  SharedStructure structure_;
};

}  // namespace vlx_solver
