// A stop check for tests that answers through a callable, e.g. one that
// counts the questions and asks to stop at the n-th:
//
//   int asked = 0;
//   StopWhen stop([&] { return ++asked == 2; });
//   auto r = solve_nonlinear(m, o, stop);
#pragma once
#include <utility>

#include "base/stop.hpp"

namespace vlx_testing {

template <class F>
class StopWhen final : public vlx_base::StopCheck {
 public:
  explicit StopWhen(F f) : f_(std::move(f)) {}
  bool requested() override { return static_cast<bool>(f_()); }

 private:
  F f_;
};

}  // namespace vlx_testing
