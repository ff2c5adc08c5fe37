// Triplet-to-CSC conversion: summed duplicates, kept zeros, sorted rows.
#include "solver/csc_matrix.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <random>

#include "base/panic.hpp"

namespace vlx_solver {
namespace {

TEST(CscMatrix, SumsDuplicatesSortsRowsAndKeepsExplicitZeros) {
  // Column 0: rows 2, 0, 2 (dup), column 1: a zero that must stay in the
  // pattern, column 2: empty.
  const std::vector<Triplet> t = {
      {2, 0, 1.5}, {0, 0, 4.0}, {1, 1, 0.0}, {2, 0, 2.25}, {0, 1, -1.0}, {1, 1, 0.0},
  };
  const CscMatrix m = CscMatrix::from_triplets(3, 3, t);
  EXPECT_EQ(m.rows(), 3u);
  EXPECT_EQ(m.cols(), 3u);
  EXPECT_EQ(m.col_ptr(), (std::vector<uint64_t>{0, 2, 4, 4}));
  EXPECT_EQ(m.row_idx(), (std::vector<uint64_t>{0, 2, 0, 1}));
  EXPECT_EQ(m.values(), (std::vector<double>{4.0, 3.75, -1.0, 0.0}));
}

TEST(CscMatrix, DuplicatesAreSummedInInputOrder) {
  // (1e16 + 1) - 1e16 loses the 1 while (1e16 - 1e16) + 1 keeps it.
  const std::vector<Triplet> t = {{0, 0, 1e16}, {0, 0, 1.0}, {0, 0, -1e16}};
  EXPECT_EQ(CscMatrix::from_triplets(1, 1, t).values()[0], 0.0);
  const std::vector<Triplet> t2 = {{0, 0, 1e16}, {0, 0, -1e16}, {0, 0, 1.0}};
  EXPECT_EQ(CscMatrix::from_triplets(1, 1, t2).values()[0], 1.0);
}

TEST(CscMatrix, ManyDuplicatesMatchAnOrderedMapBitForBit) {
  // Random triplets with heavy duplication and values of mixed magnitude,
  // on tall, wide and square shapes, with long columns and short ones (the
  // two take different sorts); the reference sums each position in
  // input order in a map keyed by (column, row).
  for (auto [rows, cols] : {std::pair<uint64_t, uint64_t>{7, 3}, {3, 11}, {40, 40}, {6, 400}}) {
    std::mt19937_64 rng(rows * 100 + cols);
    std::uniform_int_distribution<uint64_t> r(0, rows - 1), c(0, cols - 1);
    std::uniform_real_distribution<double> mant(-1.0, 1.0);
    std::uniform_int_distribution<int> expo(-20, 20);
    std::vector<Triplet> t(5000);
    std::map<std::pair<uint64_t, uint64_t>, double> ref;
    for (Triplet& x : t) {
      x = {r(rng), c(rng), std::ldexp(mant(rng), expo(rng))};
      auto [it, fresh] = ref.try_emplace({x.col, x.row}, x.value);
      if (!fresh) it->second += x.value;
    }
    const CscMatrix m = CscMatrix::from_triplets(rows, cols, t);
    ASSERT_EQ(m.nnz(), ref.size());
    size_t p = 0;
    for (const auto& [pos, v] : ref) {
      const auto [col, row] = pos;
      ASSERT_TRUE(p >= m.col_ptr()[col] && p < m.col_ptr()[col + 1]) << rows << "x" << cols;
      EXPECT_EQ(m.row_idx()[p], row);
      EXPECT_EQ(std::memcmp(&m.values()[p], &v, sizeof v), 0) << row << "," << col;
      ++p;
    }
  }
}

TEST(CscMatrix, EmptyAndOutOfRange) {
  const CscMatrix e = CscMatrix::from_triplets(0, 0, {});
  EXPECT_EQ(e.col_ptr(), (std::vector<uint64_t>{0}));
  EXPECT_EQ(e.nnz(), 0u);
  const std::vector<Triplet> bad_row = {{3, 0, 1.0}};
  EXPECT_THROW(CscMatrix::from_triplets(3, 3, bad_row), vlx_base::Panic);
  const std::vector<Triplet> bad_col = {{0, 3, 1.0}};
  EXPECT_THROW(CscMatrix::from_triplets(3, 3, bad_col), vlx_base::Panic);
}

}  // namespace
}  // namespace vlx_solver
