// Triplet-to-CSC conversion.
#include "solver/csc_matrix.hpp"

#include <algorithm>
#include <numeric>

#include "base/panic.hpp"
#include "text/format.hpp"

namespace vlx_solver {

// Builds compressed-column matrices by two routes, both of which panic on indices outside the
// shape. One buckets, sorts and merges loose triplets; the other adopts finished arrays after
// checking them. In either result, column j owns the half-open range col_ptr_[j] to col_ptr_[j +
// 1] of row_idx_ and values_. Only the triplet route orders rows and merges duplicates; adopted
// arrays keep the order they came in.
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
  // Entries are bucketed by column in input order, then each column is
  // ordered by row with a stable sort, so duplicates meet in the order given
  // and are summed in that order.  Most columns of an assembled matrix hold
  // a few dozen entries, for which insertion sort is the fastest stable one.
  struct Entry {
    uint64_t row;
    double value;
  };
  std::vector<uint64_t> start(cols + 1, 0);
  // Counting one slot to the right makes the running sum leave each column's first position in
  // start: columns 0, 2, 2 of three give 0 1 0 2, then 0 1 1 3.
  for (const Triplet& t : triplets) ++start[t.col + 1];
  std::partial_sum(start.begin(), start.end(), start.begin());
  std::vector<Entry> entries(triplets.size());
  {
    // The cursors are a copy because start must still give the column bounds below.
    std::vector<uint64_t> next(start.begin(), start.end() - 1);
    for (const Triplet& t : triplets) entries[next[t.col]++] = {t.row, t.value};
  }
  m.col_ptr_.assign(cols + 1, 0);
  m.row_idx_.reserve(triplets.size());
  m.values_.reserve(triplets.size());
  constexpr std::ptrdiff_t kInsertionLimit = 64;
  for (uint64_t j = 0; j < cols; ++j) {
    Entry* first = entries.data() + start[j];
    Entry* last = entries.data() + start[j + 1];
    if (last - first > kInsertionLimit) {
      std::stable_sort(first, last, [](const Entry& x, const Entry& y) { return x.row < y.row; });
    } else {
      for (Entry* e = first + 1; e < last; ++e) {
        const Entry moving = *e;
        Entry* hole = e;
        // The strict comparison stops at an equal row, which keeps the sort stable.
        for (; hole > first && (hole - 1)->row > moving.row; --hole) *hole = *(hole - 1);
        *hole = moving;
      }
    }
    for (const Entry* e = first; e != last; ++e) {
      // The size test confines merging to this column, so an equal row ending the previous one is
      // left alone.
      if (m.row_idx_.size() > m.col_ptr_[j] && m.row_idx_.back() == e->row) {
        m.values_.back() += e->value;
      } else {
        m.row_idx_.push_back(e->row);
        m.values_.push_back(e->value);
      }
    }
    // Taken from the merged output, since summed duplicates make it shorter than start says.
    m.col_ptr_[j + 1] = m.row_idx_.size();
  }
  return m;
}

CscMatrix CscMatrix::from_parts(uint64_t rows, uint64_t cols, std::vector<uint64_t> col_ptr,
                               std::vector<uint64_t> row_idx, std::vector<double> values) {
  if (col_ptr.size() != cols + 1 || col_ptr.front() != 0 || col_ptr.back() != row_idx.size() ||
      values.size() != row_idx.size()) {
    vlx_base::panic("compressed-column arrays of inconsistent sizes");
  }
  for (uint64_t j = 0; j < cols; ++j) {
    // With both ends checked above, this keeps each column's range inside row_idx; equal
    // neighbours mean an empty column.
    if (col_ptr[j] > col_ptr[j + 1]) vlx_base::panic("column pointers not ascending");
  }
  for (const uint64_t r : row_idx) {
    if (r >= rows) vlx_base::panic(vlx_text::format("row index {} outside a {} x {} matrix", r, rows, cols));
  }
  CscMatrix m;
  m.rows_ = rows;
  m.cols_ = cols;
  m.col_ptr_ = std::move(col_ptr);
  m.row_idx_ = std::move(row_idx);
  m.values_ = std::move(values);
  return m;
}

}  // namespace vlx_solver
