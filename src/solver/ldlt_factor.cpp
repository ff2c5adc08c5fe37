// LdltFactor: ownership, pivots and inertia.
#include "solver/ldlt_factor.hpp"

#include "solver/cholmod_backend.hpp"

namespace vlx_solver {

// Couples a numeric factor with the structure it was computed on. Sizes, pivots and inertia are
// read from the backend factor on each call, so they follow a refactorisation in place. The
// special members are defaulted here because destroying the values needs the complete
// NumericFactor type.
LdltFactor::LdltFactor(std::unique_ptr<detail::NumericFactor> values, SharedStructure structure)
    : values_(std::move(values)), structure_(std::move(structure)) {}
LdltFactor::LdltFactor(LdltFactor&&) noexcept = default;
LdltFactor& LdltFactor::operator=(LdltFactor&&) noexcept = default;
LdltFactor::~LdltFactor() = default;

uint64_t LdltFactor::dim() const { return values_->factor->n; }
uint64_t LdltFactor::value_count() const { return detail::factor_value_count(values_->factor); }

std::vector<double> LdltFactor::d_values() const {
  return detail::factor_diagonal(values_->factor);
}

Inertia LdltFactor::inertia() const {
  Inertia in;
  for (double d : d_values()) {
    // Pivots -2, 0, 3 give one of each count.
    if (d < 0.0) {
      ++in.negative;
    } else if (d > 0.0) {
      ++in.positive;
    } else {
      ++in.zero;  // zero or NaN
    }
  }
  return in;
}

}  // namespace vlx_solver
