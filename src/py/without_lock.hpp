// Engine work without the interpreter lock: the long analyses (Newton and
// P-Delta iterations, bisection probes) run with the lock released and take
// it back between their steps only to look for a pending signal, so Ctrl-C
// ends them with KeyboardInterrupt and the model unchanged.
#pragma once
#include <Python.h>

namespace vantelorix {

// Releases the interpreter lock for its lifetime; `check_signals` takes it
// back briefly and reports whether a signal handler raised (its exception
// stays set for the caller to propagate).  The work run meanwhile must not
// touch Python objects.
class WithoutLock {
 public:
  WithoutLock() : saved_(PyEval_SaveThread()) {}
  ~WithoutLock() { PyEval_RestoreThread(saved_); }
  WithoutLock(const WithoutLock&) = delete;
  WithoutLock& operator=(const WithoutLock&) = delete;
  bool check_signals() {
    PyEval_RestoreThread(saved_);
    const bool raised = PyErr_CheckSignals() != 0;
    saved_ = PyEval_SaveThread();
    return raised;
  }

 private:
  PyThreadState* saved_;
};

}  // namespace vantelorix
