// CholeskyFactor: ownership and sizes.
#include "solver/cholesky_factor.hpp"

#include "solver/cholmod_backend.hpp"

namespace vlx_solver {

// The special members are defined here, where cholmod_backend.hpp makes NumericFactor complete,
// because unique_ptr needs the full type to delete it.
CholeskyFactor::CholeskyFactor(std::unique_ptr<detail::NumericFactor> values,
                               SharedStructure structure)
    : values_(std::move(values)), structure_(std::move(structure)) {}
CholeskyFactor::CholeskyFactor(CholeskyFactor&&) noexcept = default;
CholeskyFactor& CholeskyFactor::operator=(CholeskyFactor&&) noexcept = default;
CholeskyFactor::~CholeskyFactor() = default;

// Reads through values_, which a move leaves null, so a moved-from factor must not be asked.
uint64_t CholeskyFactor::dim() const { return values_->factor->n; }
uint64_t CholeskyFactor::value_count() const {
  return detail::factor_value_count(values_->factor);
}

}  // namespace vlx_solver
