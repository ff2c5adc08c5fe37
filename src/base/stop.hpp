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

// The stop check of the work this thread runs, for a wait deep below every
// StopCheck parameter (the BLAS lock, which a dense solve abandoned on Ctrl-C
// keeps until its end).  Set by the Python layer around an engine call on the
// calling thread; null on every other thread and for C++ callers.
inline thread_local StopCheck* ambient_stop_check = nullptr;

// What such a wait throws when a stop is requested while it waits: the work
// ends at once, as on any stop request, and the Python layer turns it into
// the pending KeyboardInterrupt.
struct StopRequested {};

// Sets the ambient stop check of this thread for its lifetime.
class AmbientStop {
 public:
  explicit AmbientStop(StopCheck& s) : previous_(ambient_stop_check) { ambient_stop_check = &s; }
  ~AmbientStop() { ambient_stop_check = previous_; }
  AmbientStop(const AmbientStop&) = delete;
  AmbientStop& operator=(const AmbientStop&) = delete;

 private:
  StopCheck* previous_;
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
