// Triplet-to-CSC conversion.
#include "solver/csc_matrix.hpp"

#include <algorithm>
#include <numeric>

#include "base/panic.hpp"
#include "text/format.hpp"

namespace vlx_solver {

CscMatrix CscMatrix::from_triplets(uint64_t rows, uint64_t cols,
                                   std::span<const Triplet> triplets) {
  CscMatrix m;
  m.rows_ = rows;
  m.cols_ = cols;
  for (const Triplet& t : triplets) {
    if (t.row >= rows || t.col >= cols) {
      vlx_base::panic(vlx_text::format("triplet ({}, {}) outside a {} x {} matrix", t.row, t.col,
                                       rows, cols));
    }
  }
  // Two stable counting passes, by row then by column, leave each column's
  // entries in ascending rows with duplicates in the order given, so they
  // are summed in that order; linear in the number of triplets.
  std::vector<uint64_t> start(std::max(rows, cols) + 1, 0);
  for (const Triplet& t : triplets) ++start[t.row + 1];
  std::partial_sum(start.begin(), start.begin() + static_cast<std::ptrdiff_t>(rows) + 1, start.begin());
  std::vector<uint64_t> by_row(triplets.size());
  for (uint64_t k = 0; k < triplets.size(); ++k) by_row[start[triplets[k].row]++] = k;
  std::fill(start.begin(), start.end(), 0);
  for (const Triplet& t : triplets) ++start[t.col + 1];
  std::partial_sum(start.begin(), start.begin() + static_cast<std::ptrdiff_t>(cols) + 1, start.begin());
  std::vector<uint64_t> col_end(start.begin() + 1, start.begin() + static_cast<std::ptrdiff_t>(cols) + 1);
  std::vector<uint64_t> order(triplets.size());
  for (uint64_t k : by_row) order[start[triplets[k].col]++] = k;
  std::vector<uint64_t>().swap(by_row);
  m.col_ptr_.assign(cols + 1, 0);
  m.row_idx_.reserve(triplets.size());
  m.values_.reserve(triplets.size());
  uint64_t p = 0;
  for (uint64_t j = 0; j < cols; ++j) {
    for (; p < col_end[j]; ++p) {
      const Triplet& t = triplets[order[p]];
      if (m.row_idx_.size() > m.col_ptr_[j] && m.row_idx_.back() == t.row) {
        m.values_.back() += t.value;
      } else {
        m.row_idx_.push_back(t.row);
        m.values_.push_back(t.value);
      }
    }
    m.col_ptr_[j + 1] = m.row_idx_.size();
  }
  return m;
}

}  // namespace vlx_solver
