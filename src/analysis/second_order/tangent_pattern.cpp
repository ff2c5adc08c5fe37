/*
 * Flattens sparse matrices into triplets and refreshes the geometric part of that list in place,
 * so the tangent's positions stay fixed while its values change.
 */
#include "analysis/second_order/tangent_pattern.hpp"

#include "base/panic.hpp"

namespace vlx_analysis::second_order {

std::vector<vlx_solver::Triplet> csc_triplets(const vlx_solver::CscMatrix& m, double scale) {
  std::vector<vlx_solver::Triplet> out;
  out.reserve(m.nnz());
  const auto& ptr = m.col_ptr();
  const auto& rows = m.row_idx();
  const auto& vals = m.values();
  for (uint64_t j = 0; j < m.cols(); ++j)
    for (uint64_t p = ptr[j]; p < ptr[j + 1]; ++p) out.push_back({rows[p], j, vals[p] * scale});
  return out;
}

vlx_base::Status<AnalysisError> write_kg_slots(const vlx_solver::CscMatrix& pattern, const vlx_solver::CscMatrix& kg,
                                               std::span<vlx_solver::Triplet> slots) {
  if (slots.size() != pattern.nnz() || kg.cols() != pattern.cols())
    vlx_base::panic("geometric slots do not match the pattern");
  const auto& pp = pattern.col_ptr();
  const auto& pr = pattern.row_idx();
  const auto& kp = kg.col_ptr();
  const auto& kr = kg.row_idx();
  const auto& kv = kg.values();
  for (uint64_t j = 0; j < pattern.cols(); ++j) {
    // Walks both columns together, relying on the same row order in each. Pattern rows 0, 2, 5
    // against kg rows 0, 5 give -kg, 0, -kg.
    uint64_t k = kp[j];
    for (uint64_t p = pp[j]; p < pp[j + 1]; ++p) {
      if (k < kp[j + 1] && kr[k] == pr[p]) {
        slots[p].value = -kv[k];
        ++k;
      } else {
        // Written explicitly, or the value of an earlier pass would remain.
        slots[p].value = 0.0;
      }
    }
    // An unmatched kg row halts k: with kg rows 0, 3 in that pattern, row 3 is left over.
    if (k < kp[j + 1])
      return vlx_base::Err{AnalysisError(vlx_assembly::AssemblyError::sparse_build_failed(
          "geometric pattern escaped the structural template (KG subset invariant violated)"))};
  }
  return vlx_base::Unit{};
}

}  // namespace vlx_analysis::second_order
