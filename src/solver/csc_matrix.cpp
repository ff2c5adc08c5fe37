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
  // Bucket by column keeping input order, then order each column by row with
  // a stable sort so duplicates are summed in the order they were given.
  std::vector<uint64_t> count(cols + 1, 0);
  for (const Triplet& t : triplets) ++count[t.col + 1];
  std::partial_sum(count.begin(), count.end(), count.begin());
  std::vector<uint64_t> order(triplets.size());
  {
    std::vector<uint64_t> next(count.begin(), count.end() - 1);
    for (uint64_t k = 0; k < triplets.size(); ++k) order[next[triplets[k].col]++] = k;
  }
  m.col_ptr_.assign(cols + 1, 0);
  m.row_idx_.reserve(triplets.size());
  m.values_.reserve(triplets.size());
  for (uint64_t j = 0; j < cols; ++j) {
    auto first = order.begin() + static_cast<std::ptrdiff_t>(count[j]);
    auto last = order.begin() + static_cast<std::ptrdiff_t>(count[j + 1]);
    std::stable_sort(first, last,
                     [&](uint64_t a, uint64_t b) { return triplets[a].row < triplets[b].row; });
    for (auto it = first; it != last; ++it) {
      const Triplet& t = triplets[*it];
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
