// CscMatrix: a sparse matrix of doubles in compressed-column form with
// 64-bit indices, built from (row, col, value) triplets.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace vlx_solver {

struct Triplet {
  uint64_t row;
  uint64_t col;
  double value;
};

class CscMatrix {
 public:
  CscMatrix() = default;  // 0 x 0

  // Duplicates are summed in triplet order; explicit zeros are kept, so the
  // pattern depends only on the positions given, never on the values (a
  // caller rebuilding a matrix from the same positions gets the same pattern).
  // Row indices within each column come out ascending.  An index out of range
  // is a broken invariant.
  static CscMatrix from_triplets(uint64_t rows, uint64_t cols, std::span<const Triplet> triplets);

  // Takes arrays already in compressed-column form (for builders that form
  // them in parallel).  Sizes that do not fit together, or a row index out
  // of range, are a broken invariant.
  static CscMatrix from_parts(uint64_t rows, uint64_t cols, std::vector<uint64_t> col_ptr,
                              std::vector<uint64_t> row_idx, std::vector<double> values);

  uint64_t rows() const { return rows_; }
  uint64_t cols() const { return cols_; }
  uint64_t nnz() const { return row_idx_.size(); }
  const std::vector<uint64_t>& col_ptr() const { return col_ptr_; }
  const std::vector<uint64_t>& row_idx() const { return row_idx_; }
  const std::vector<double>& values() const { return values_; }
  // The stored values, to be rewritten in place: the pattern stays.
  std::span<double> values_in_place() { return values_; }

 private:
  uint64_t rows_ = 0;
  uint64_t cols_ = 0;
  std::vector<uint64_t> col_ptr_{0};
  std::vector<uint64_t> row_idx_;
  std::vector<double> values_;
};

}  // namespace vlx_solver
