// Square CSC construction behind an error value.
#include "assembly/sparse_build.hpp"

#include <new>
#include <stdexcept>

namespace vlx_assembly {

vlx_base::Result<vlx_solver::CscMatrix, AssemblyError> build_square(uint64_t n,
                                                                    std::span<const vlx_solver::Triplet> triplets) {
  try {
    return vlx_solver::CscMatrix::from_triplets(n, n, triplets);
  } catch (const std::bad_alloc& e) {
    return vlx_base::Err{AssemblyError::sparse_build_failed(e.what())};
  } catch (const std::length_error& e) {
    return vlx_base::Err{AssemblyError::sparse_build_failed(e.what())};
  }
}

}  // namespace vlx_assembly
