// Matrix helpers of the second-order drivers: triplet lists of a sparse
// matrix, and the value slots of a tangent template whose pattern holds the
// geometric stiffness of a unit axial field.
#pragma once
#include <cstddef>
#include <span>
#include <vector>

#include "analysis/analysis_error.hpp"
#include "base/result.hpp"
#include "solver/csc_matrix.hpp"

namespace vlx_analysis::second_order {

// The stored entries as (row, column, value * scale), column by column and
// in stored order within a column.
std::vector<vlx_solver::Triplet> csc_triplets(const vlx_solver::CscMatrix& m, double scale);

// slots[i] (one per entry of `pattern`, in pattern order) receives -kg at
// that position, or 0 where kg stores nothing.  A kg entry outside the
// pattern is an assembly error (sparse build failed).
vlx_base::Status<AnalysisError> write_kg_slots(const vlx_solver::CscMatrix& pattern, const vlx_solver::CscMatrix& kg,
                                               std::span<vlx_solver::Triplet> slots);

}  // namespace vlx_analysis::second_order
