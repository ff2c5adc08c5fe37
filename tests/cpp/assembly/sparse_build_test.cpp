// The pool-built CSC of a large triplet list against the sequential
// builder, bit for bit: unordered input, duplicates summed in input order,
// explicit zeros and NaN kept, long columns, and the out-of-range panic.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "assembly/sparse_build.hpp"
#include "base/panic.hpp"

namespace {

using vlx_solver::CscMatrix;
using vlx_solver::Triplet;

void expect_same_bits(const CscMatrix& a, const CscMatrix& b) {
  ASSERT_EQ(a.rows(), b.rows());
  ASSERT_EQ(a.cols(), b.cols());
  ASSERT_EQ(a.col_ptr(), b.col_ptr());
  ASSERT_EQ(a.row_idx(), b.row_idx());
  ASSERT_EQ(a.values().size(), b.values().size());
  EXPECT_EQ(0, std::memcmp(a.values().data(), b.values().data(), sizeof(double) * a.values().size()));
}

// Values of wildly different magnitudes, so a changed summation order of
// duplicates changes the bits.
std::vector<Triplet> random_triplets(uint64_t n, size_t count, uint32_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<uint64_t> idx(0, n - 1);
  std::uniform_real_distribution<double> mant(-1.0, 1.0);
  std::uniform_int_distribution<int> expo(-30, 30);
  std::vector<Triplet> out;
  out.reserve(count + 400);
  for (size_t i = 0; i < count; ++i) {
    const uint64_t r = idx(rng) % 64, c = idx(rng);  // few rows: many duplicates
    double v = std::ldexp(mant(rng), expo(rng));
    if (i % 997 == 0) v = 0.0;
    out.push_back({r + (c % 7) * 64, c, v});
  }
  // One dense column, longer than the insertion-sort limit, with duplicates.
  for (size_t i = 0; i < 400; ++i) out.push_back({(i * 37) % n, 5, std::ldexp(mant(rng), expo(rng))});
  out[1234].value = std::numeric_limits<double>::quiet_NaN();
  return out;
}

TEST(SparseBuild, LargeListMatchesSequentialBuilderBitForBit) {
  struct Case {
    uint64_t n;
    size_t count;
  };
  // Several chunks; one chunk with more columns than triplets; just above
  // the size where the pool takes over.
  for (const Case c : {Case{3000, 1200000}, Case{400000, 500000}, Case{1000, 70000}}) {
    const std::vector<Triplet> t = random_triplets(c.n, c.count, static_cast<uint32_t>(c.n));
    const auto built = vlx_assembly::build_square(c.n, t);
    ASSERT_TRUE(built);
    expect_same_bits(*built, CscMatrix::from_triplets(c.n, c.n, t));
  }
}

TEST(SparseBuild, OutOfRangeTripletPanicsWithTheFirstOffender) {
  std::vector<Triplet> t = random_triplets(3000, 200000, 7);
  t[150000] = {3000, 2, 1.0};
  t[190000] = {1, 4000, 1.0};
  try {
    (void)vlx_assembly::build_square(3000, t);
    FAIL() << "no panic";
  } catch (const vlx_base::Panic& p) {
    EXPECT_STREQ("triplet (3000, 2) outside a 3000 x 3000 matrix", p.what());
  }
}

}  // namespace
