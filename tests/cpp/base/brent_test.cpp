// Brent's root finder: a smooth root to the last bits, a root on a kink, an
// abort passed back, and the iteration cap.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "base/brent.hpp"

namespace {

using vlx_base::brent_root;
using Status = vlx_base::BrentRoot::Status;

TEST(Brent, SmoothRootToRounding) {
  int calls = 0;
  auto f = [&](double x) -> std::optional<double> {
    ++calls;
    return std::cos(x) - x;
  };
  const auto r = brent_root(f, 0.0, 1.0, 1.0, std::cos(1.0) - 1.0, 0.0, 100);
  EXPECT_EQ(r.status, Status::Converged);
  EXPECT_NEAR(r.x, 0.73908513321516064, 4e-16);  // the Dottie number
  EXPECT_LT(calls, 12);
}

TEST(Brent, KinkAndEitherOrderOfTheBracket) {
  // |x - 0.3| - 0.1 + (x - 0.3): zero at 0.35 only, a kink at 0.3 inside the bracket.
  auto f = [](double x) -> std::optional<double> { return std::fabs(x - 0.3) - 0.1 + (x - 0.3); };
  for (const auto& [a, b] : {std::pair{0.0, 2.0}, std::pair{2.0, 0.0}}) {
    const auto r = brent_root(f, a, b, *f(a), *f(b), 1e-15, 200);
    EXPECT_EQ(r.status, Status::Converged);
    EXPECT_NEAR(r.x, 0.35, 2e-15);
  }
}

TEST(Brent, AbortAndIterationCap) {
  int calls = 0;
  auto stop_at_third = [&](double x) -> std::optional<double> {
    if (++calls == 3) return std::nullopt;
    return x * x * x - 2.0;
  };
  EXPECT_EQ(brent_root(stop_at_third, 0.0, 2.0, -2.0, 6.0, 0.0, 100).status, Status::Aborted);
  EXPECT_EQ(calls, 3);
  auto cube = [](double x) -> std::optional<double> { return x * x * x - 2.0; };
  const auto capped = brent_root(cube, 0.0, 2.0, -2.0, 6.0, 0.0, 2);
  EXPECT_EQ(capped.status, Status::MaxIterations);
  EXPECT_GT(std::fabs(capped.x - std::cbrt(2.0)), 1e-6);
}

}  // namespace
