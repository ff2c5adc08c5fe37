// The pool-built CSC of a large triplet list against the sequential
// builder, bit for bit: unordered input, duplicates summed in input order,
// explicit zeros and NaN kept, long columns, the list given whole or in
// blocks, and the out-of-range panic.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <span>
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
    const CscMatrix expected = CscMatrix::from_triplets(c.n, c.n, t);
    expect_same_bits(*built, expected);
    // The same list cut into blocks of uneven sizes, an empty one among
    // them, read in order without being joined.
    std::vector<std::span<const Triplet>> blocks;
    const std::span<const Triplet> all(t);
    for (size_t at = 0, k = 0; at < t.size(); ++k) {
      const size_t len = k == 3 ? 0 : std::min(t.size() - at, 511 + (k * 7919) % 40000);
      blocks.push_back(all.subspan(at, len));
      at += len;
    }
    const auto from_blocks = vlx_assembly::build_square_blocks(c.n, blocks);
    ASSERT_TRUE(from_blocks);
    expect_same_bits(*from_blocks, expected);
  }
}

TEST(SparseBuild, TheRoundingOfTheSumsCompletesThemExactly) {
  // Sums whose double additions round: value + rounding is the exact sum
  // of an entry's triplets (in quadruple precision, exact for binades
  // -20..20), but for the rounding of the small sum of the errors.  A few
  // entries built by hand: 1 + 2^-60 - 1 + 2^-70 sums to 2^-70 and rounds
  // 2^-60 away; a lone entry rounds nothing.
  const std::vector<Triplet> hand{{0, 0, 1.0}, {1, 0, 5.0}, {0, 0, std::ldexp(1.0, -60)}, {0, 0, -1.0},
                                  {0, 0, std::ldexp(1.0, -70)}};
  std::vector<double> small;
  const auto hand_sums = vlx_assembly::build_square_blocks(2, {std::span<const Triplet>(hand)}, &small);
  ASSERT_TRUE(hand_sums);
  EXPECT_EQ(hand_sums->values(), (std::vector<double>{std::ldexp(1.0, -70), 5.0}));
  EXPECT_EQ(small, (std::vector<double>{std::ldexp(1.0, -60), 0.0}));
  struct Case {
    uint64_t n;
    size_t count;
  };
  for (const Case c : {Case{3000, 400000}, Case{200, 3000}}) {
    std::mt19937_64 rng(c.n);
    std::uniform_int_distribution<uint64_t> idx(0, c.n - 1);
    std::uniform_real_distribution<double> mant(-1.0, 1.0);
    std::uniform_int_distribution<int> expo(-20, 20);
    std::vector<Triplet> t;
    for (size_t i = 0; i < c.count; ++i) t.push_back({idx(rng) % 32, idx(rng), std::ldexp(mant(rng), expo(rng))});
    const std::span<const Triplet> all(t);
    const std::vector<std::span<const Triplet>> blocks{all.first(t.size() / 3), all.subspan(t.size() / 3)};
    std::vector<double> rounding;
    const auto sums = vlx_assembly::build_square_blocks(c.n, blocks, &rounding);
    ASSERT_TRUE(sums);
    // The sums themselves are those of the build without the rounding.
    expect_same_bits(*sums, CscMatrix::from_triplets(c.n, c.n, t));
    ASSERT_EQ(rounding.size(), sums->values().size());
    std::vector<__float128> exact(c.n * 32, 0);
    for (const Triplet& x : t) exact[x.col * 32 + x.row] += x.value;
    size_t rounded = 0;
    for (uint64_t j = 0; j < c.n; ++j)
      for (uint64_t p = sums->col_ptr()[j]; p < sums->col_ptr()[j + 1]; ++p) {
        const double v = sums->values()[p], r = rounding[p];
        const __float128 e = exact[j * 32 + sums->row_idx()[p]];
        rounded += r != 0.0;
        EXPECT_LE(std::fabs(static_cast<double>(static_cast<__float128>(v) + r - e)), 1e-14 * std::fabs(r))
            << "entry (" << sums->row_idx()[p] << ", " << j << ")";
      }
    EXPECT_GT(rounded, 0u);
  }
}

TEST(SparseBuild, OutOfRangeTripletPanicsWithTheFirstOffender) {
  std::vector<Triplet> t = random_triplets(3000, 200000, 7);
  t[150000] = {3000, 2, 1.0};
  t[190000] = {1, 4000, 1.0};
  const std::span<const Triplet> all(t);
  const std::vector<std::span<const Triplet>> blocks{all.first(100000), all.subspan(100000)};
  for (bool in_blocks : {false, true}) {
    try {
      (void)(in_blocks ? vlx_assembly::build_square_blocks(3000, blocks) : vlx_assembly::build_square(3000, t));
      FAIL() << "no panic";
    } catch (const vlx_base::Panic& p) {
      EXPECT_STREQ("triplet (3000, 2) outside a 3000 x 3000 matrix", p.what());
    }
  }
}

}  // namespace
