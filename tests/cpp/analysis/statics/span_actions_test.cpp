// Finding the span entry of a bar position: by position alone, or walking
// forward from where the last lookup ended; both give what a scan of the
// entries gives, whatever the spacing of the entries and the order of the
// lookups.
#include <gtest/gtest.h>

#include <vector>

#include "analysis/statics/span_actions.hpp"

namespace vlx_analysis::statics {
namespace {

SpanActions entries_at(const std::vector<size_t>& positions) {
  SpanActions s;
  for (size_t p : positions) {
    SpanBar b;
    b.bar = p;
    b.ea = 1e9 + static_cast<double>(p);
    s.bars.push_back(b);
  }
  return s;
}

const SpanBar* scanned(const SpanActions& s, size_t position) {
  for (const SpanBar& b : s.bars)
    if (b.bar == position) return &b;
  return nullptr;
}

TEST(SpanActions, EveryLookupFindsWhatAScanFinds) {
  const struct {
    const char* what;
    std::vector<size_t> positions;
    std::vector<size_t> lookups;
  } cases[] = {
      {"every bar, ascending", {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5, 6}},
      {"every bar after the first few", {3, 4, 5, 6}, {0, 1, 2, 3, 4, 5, 6, 7, 40}},
      {"scattered, ascending", {2, 5, 9, 30}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 29, 30, 31}},
      {"scattered, lookups skipping entries", {2, 5, 9, 30}, {2, 30, 31}},
      {"scattered, descending", {2, 5, 9, 30}, {31, 30, 9, 6, 5, 2, 1, 0}},
      {"scattered, back and forth", {1, 2, 7, 8}, {8, 1, 7, 2, 2, 0, 9, 7}},
      {"no entry", {}, {0, 3, 1}},
      {"huge position", {0, 1}, {static_cast<size_t>(-1), 1}},
  };
  for (const auto& c : cases) {
    const SpanActions s = entries_at(c.positions);
    size_t next = 0;
    for (size_t q : c.lookups) {
      const SpanBar* want = scanned(s, q);
      EXPECT_EQ(s.find(q), want) << c.what << ", position " << q;
      EXPECT_EQ(s.find(q, next), want) << c.what << ", position " << q << " walking";
    }
  }
}

}  // namespace
}  // namespace vlx_analysis::statics
