// StopCheck: asked by long work between its steps whether the caller wants
// it stopped (Ctrl-C in an interactive session).  Work that sees a request
// returns at once with its error value and leaves what the caller owns as it
// was; it never stops in the middle of a step.  The engine knows nothing of
// who asks: the Python layer implements the check over the interpreter's
// pending signals, C++ callers pass `StopCheck::never()`.
#pragma once

namespace vlx_base {

class StopCheck {
 public:
  // True once a stop has been asked for (it stays true).  Called on the
  // thread that started the work, between steps; cheap enough to call
  // between iterations of a loop, since implementations throttle themselves.
  virtual bool requested() = 0;

  // The check that never asks to stop.
  static StopCheck& never();

 protected:
  ~StopCheck() = default;
};

namespace detail {
struct NeverStop final : StopCheck {
  bool requested() override { return false; }
};
}  // namespace detail

inline StopCheck& StopCheck::never() {
  static detail::NeverStop n;
  return n;
}

}  // namespace vlx_base
