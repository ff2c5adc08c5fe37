// Engine work without the interpreter lock.
//
//   auto r = without_gil([&](vlx_base::StopCheck& stop) { return vlx_analysis::statics::solve_static(model, stop); });
//
// The body of a method runs the engine call through `without_gil`: other
// Python threads run meanwhile, and the engine, asking `stop` between its
// steps, ends early when Ctrl-C is pressed.  The borrows the trampoline took
// stay held throughout, so a conflicting call from another thread meets
// "Already borrowed" as a re-entrant one would.  When the lock comes back, a
// signal caught between steps or still pending is raised (KeyboardInterrupt
// from the default handler) and the engine's result is dropped: a method
// commits nothing before `without_gil` returns, so the object is unchanged.
//
// The callable must not touch Python objects, references or borrow flags;
// it may throw (std::bad_alloc becomes MemoryError at the trampoline).
#pragma once
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <type_traits>

#include "base/stop.hpp"
#include "py/binding/ref.hpp"

namespace vlx_py {

// The lock released for the lifetime of the object; the stop check of the
// work run meanwhile.
class Unlocked final : public vlx_base::StopCheck {
 public:
  Unlocked();
  ~Unlocked();
  Unlocked(const Unlocked&) = delete;
  Unlocked& operator=(const Unlocked&) = delete;

  // On the thread that released the lock: at most every few milliseconds,
  // takes the lock back briefly and runs the pending signal handlers; a
  // handler's exception is kept and the answer is true from then on.  On any
  // other thread (a pool worker): only reports an earlier answer.
  bool requested() override;

  // Takes the lock back; throws PyErrSet with the kept exception, or with
  // the exception of a signal handler still pending.
  void relock_and_check();

 private:
  void relock();

  PyThreadState* state_ = nullptr;
  std::thread::id owner_;
  std::chrono::steady_clock::time_point last_check_;
  std::atomic<bool> stopped_{false};
  PyObject* exc_type_ = nullptr;
  PyObject* exc_value_ = nullptr;
  PyObject* exc_tb_ = nullptr;
};

// Raises the KeyboardInterrupt of a work ended by vlx_base::StopRequested
// (the kept exception of the signal handler, or a plain one).
[[noreturn]] void raise_stopped(Unlocked& u);

template <class Fn>
auto without_gil(Fn&& fn) -> std::invoke_result_t<Fn&, vlx_base::StopCheck&> {
  using R = std::invoke_result_t<Fn&, vlx_base::StopCheck&>;
  Unlocked u;
  // Waits deep in the engine (the BLAS lock) ask the same check.
  vlx_base::AmbientStop ambient(u);
  if constexpr (std::is_void_v<R>) {
    try {
      fn(static_cast<vlx_base::StopCheck&>(u));
    } catch (const vlx_base::StopRequested&) {
      raise_stopped(u);
    }
    u.relock_and_check();
  } else {
    std::optional<R> out;
    try {
      out.emplace(fn(static_cast<vlx_base::StopCheck&>(u)));
    } catch (const vlx_base::StopRequested&) {
      raise_stopped(u);
    }
    u.relock_and_check();
    return std::move(*out);
  }
}

}  // namespace vlx_py
