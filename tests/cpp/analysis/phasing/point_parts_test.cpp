// A creep history's point changes added run by run in one walk (add_points)
// against the same changes added one at a time (add_point): the same entries,
// bit for bit, whatever the order the runs come in.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/phasing/hereditary_state.hpp"

using vlx_analysis::phasing::add_point;
using vlx_analysis::phasing::add_points;
using vlx_analysis::phasing::PointPart;
using vlx_analysis::phasing::PointParts;

namespace {

struct Runs {
  const char* name;
  std::vector<std::vector<double>> abscissae;  // each run's, as a bar's records hold them
};

class AddPoints : public ::testing::TestWithParam<Runs> {};

TEST_P(AddPoints, SameEntriesBitForBitAsOneAtATime) {
  PointParts walked, one_by_one;
  double scale = 0.37;
  uint64_t n = 0;
  for (const std::vector<double>& run : GetParam().abscissae) {
    PointParts changes;
    for (double at : run) {
      ++n;
      // Values whose sums round, so that another order of additions shows.
      changes.push_back(PointPart{at, {0.1 * static_cast<double>(n), -1.0 / 3.0 * static_cast<double>(n), 1e-17 * static_cast<double>(n)}});
    }
    add_points(walked, changes, scale);
    for (const PointPart& p : changes) add_point(one_by_one, p.at, p.f, scale);
    scale = -1.7 * scale + 0.011;
  }
  ASSERT_EQ(walked.size(), one_by_one.size());
  for (size_t i = 0; i < walked.size(); ++i) {
    EXPECT_EQ(std::bit_cast<uint64_t>(walked[i].at), std::bit_cast<uint64_t>(one_by_one[i].at)) << i;
    for (size_t c = 0; c < 3; ++c)
      EXPECT_EQ(std::bit_cast<uint64_t>(walked[i].f[c]), std::bit_cast<uint64_t>(one_by_one[i].f[c])) << i << " " << c;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, AddPoints,
    ::testing::Values(Runs{"same_knots", {{0.1, 0.25, 0.5, 0.9}, {0.1, 0.25, 0.5, 0.9}, {0.1, 0.25, 0.5, 0.9}}},
                      Runs{"new_between_and_beyond", {{0.25, 0.5}, {0.0, 0.3, 0.5, 0.75}, {0.1, 0.25, 1.0}}},
                      Runs{"run_out_of_order", {{0.5, 0.6}, {0.7, 0.2, 0.2, 0.9, 0.1}, {0.6}}},
                      Runs{"empty_runs", {{}, {0.4}, {}, {0.4, 0.8}}}),
    [](const ::testing::TestParamInfo<Runs>& info) { return std::string(info.param.name); });

}  // namespace
