// LdltFactor: the numeric L*D*L^T factor of P*A*P^T, with its inertia and
// the pivots of D in elimination order.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "solver/symbolic_structure.hpp"

namespace vlx_solver {

namespace detail {
struct NumericFactor;
}
struct SparseLdlt;

// Signs of the pivots of D, equal (Sylvester) to the signs of the
// eigenvalues of the factored matrix.
struct Inertia {
  uint64_t negative = 0;
  uint64_t zero = 0;
  uint64_t positive = 0;
  bool operator==(const Inertia&) const = default;
};

class LdltFactor {
 public:
  LdltFactor(std::unique_ptr<detail::NumericFactor> values, SharedStructure structure);
  LdltFactor(LdltFactor&&) noexcept;
  LdltFactor& operator=(LdltFactor&&) noexcept;
  ~LdltFactor();

  uint64_t dim() const;
  uint64_t value_count() const;
  const SharedStructure& structure() const { return structure_; }

  // Zero counts pivots that are 0 or NaN; a successful factorisation has none.
  Inertia inertia() const;
  // The n pivots of D in elimination order (not the matrix's row order).
  std::vector<double> d_values() const;

  const detail::NumericFactor& numeric() const { return *values_; }

 private:
  friend struct SparseLdlt;  // refactor renews the values in place
  std::unique_ptr<detail::NumericFactor> values_;
  SharedStructure structure_;
};

}  // namespace vlx_solver
