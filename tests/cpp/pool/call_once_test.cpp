// call_once on the pool: one run of the function whatever the number of
// callers racing for it, its own loops run on its thread while the others
// wait, and a throwing run that leaves the flag unset for the next caller.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "pool/pool.hpp"

namespace {

TEST(CallOnce, RacingCallersSeeOneRunAndItsNestedLoop) {
  vlx_pool::OnceFlag flag;
  std::atomic<int> runs{0};
  std::vector<int> filled(10000, 0);
  std::vector<long> seen(256, -1);
  // f's loop must stay on f's thread: a thread of f waiting on the pool
  // could start a sibling task that asks for the flag and waits for itself.
  std::atomic<int> strays{0};
  vlx_pool::parallel_for(seen.size(), [&](size_t k) {
    vlx_pool::call_once(flag, [&] {
      ++runs;
      const auto self = std::this_thread::get_id();
      vlx_pool::parallel_for(filled.size(), [&](size_t i) {
        if (std::this_thread::get_id() != self) ++strays;
        filled[i] = static_cast<int>(i) + 1;
      });
    });
    // Every caller returns after the run, with its writes visible.
    long sum = 0;
    for (int v : filled) sum += v;
    seen[k] = sum;
  });
  EXPECT_EQ(runs.load(), 1);
  EXPECT_EQ(strays.load(), 0);
  const long want = 10000L * 10001L / 2;
  for (long s : seen) EXPECT_EQ(s, want);
}

TEST(CallOnce, AThrowingRunLeavesTheFlagUnset) {
  vlx_pool::OnceFlag flag;
  int runs = 0;
  EXPECT_THROW(vlx_pool::call_once(flag, [&] {
                 ++runs;
                 throw std::runtime_error("first");
               }),
               std::runtime_error);
  vlx_pool::call_once(flag, [&] { ++runs; });
  vlx_pool::call_once(flag, [&] { ++runs; });
  EXPECT_EQ(runs, 2);
}

}  // namespace
