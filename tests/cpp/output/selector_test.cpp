#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "output/ir.hpp"

using vlx_output::ir::Selector;
using V = std::vector<int64_t>;

namespace {
Selector ids(V v) { Selector s; s.kind = Selector::Kind::Ids; s.ids = std::move(v); return s; }
Selector ranges(std::vector<std::pair<int64_t, int64_t>> r) {
  Selector s; s.kind = Selector::Kind::Ranges; s.ranges = std::move(r); return s;
}
}  // namespace

TEST(Selector, Resolve) {
  const V known = {7, 3, 1, 5, 2};  // model order, not sorted
  const int64_t lo = std::numeric_limits<int64_t>::min(), hi = std::numeric_limits<int64_t>::max();
  struct Case { Selector sel; V want; };
  const Case cases[] = {
      {Selector{}, known},                                 // TOUT keeps the reference order
      {ids({3, 3, 1}), {3, 1}},                            // duplicates dropped, listed order kept
      {ids({99, 5, 99}), {5}},                             // unknown ids dropped silently
      {ranges({{5, 2}}), {2, 3, 5}},                       // either direction, ascending
      {ranges({{6, 9}, {1, 3}, {2, 7}}), {7, 1, 2, 3, 5}}, // ranges in order, each id once
      {ranges({{lo, hi}}), {1, 2, 3, 5, 7}},               // the whole i64 line, no walk over it
      {ranges({{hi, hi}, {lo, lo}}), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.sel.resolve(known), c.want);
  const V with_limits = {hi, 0, lo};
  EXPECT_EQ(ranges({{hi, lo}}).resolve(with_limits), (V{lo, 0, hi}));
  EXPECT_EQ(ids({4}).resolve({}), V{});
}
