// Construction of a square sparse matrix from equation-numbered triplets,
// with the failure of the construction as an error value.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "assembly/assembly_error.hpp"
#include "base/result.hpp"
#include "solver/csc_matrix.hpp"

namespace vlx_assembly {

// Duplicates are summed in triplet order.  Running out of memory gives
// SparseBuildFailed with the description of the failure.
vlx_base::Result<vlx_solver::CscMatrix, AssemblyError> build_square(uint64_t n,
                                                                    std::span<const vlx_solver::Triplet> triplets);
// The same from the concatenation of `blocks` in order (the same bits),
// without forming it.  `rounding`, when given, receives per stored entry
// the sum of the exact errors of that entry's additions, so that value +
// rounding is the exact sum of its triplets but for the rounding of that
// small sum.
vlx_base::Result<vlx_solver::CscMatrix, AssemblyError> build_square_blocks(
    uint64_t n, const std::vector<std::span<const vlx_solver::Triplet>>& blocks,
    std::vector<double>* rounding = nullptr);

}  // namespace vlx_assembly
