// The scoped form of `vlx_py::without_gil` (py/binding/unlocked.hpp), for
// bodies written against it: the lock is released for the object's lifetime
// and `check_signals` answers the engine's "stop?" between steps.  On scope
// exit the lock comes back and an exception raised by a signal handler is
// left set, so a body that sees its engine's interrupted error throws
// PyErrSet.  New bodies use without_gil, which also raises a signal still
// pending when the work ends.
#pragma once
#include "py/binding/unlocked.hpp"

namespace vantelorix {

class WithoutLock {
 public:
  WithoutLock() = default;
  ~WithoutLock() { unlocked_.relock_keeping_error(); }
  WithoutLock(const WithoutLock&) = delete;
  WithoutLock& operator=(const WithoutLock&) = delete;
  bool check_signals() { return unlocked_.requested(); }

 private:
  vlx_py::Unlocked unlocked_;
};

}  // namespace vantelorix
