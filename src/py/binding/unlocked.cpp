// Releasing the interpreter lock around engine work, with Ctrl-C checks.
#include "py/binding/unlocked.hpp"

#include "py/binding/borrow.hpp"

namespace vlx_py {

namespace {

// Engine calls now running without the lock, over all threads.  Changed only
// with the lock held.
int unlocked_calls = 0;

// Taking the lock back can wait for another thread's switch interval, so the
// checks of a tight loop are thinned to one per interval.
constexpr std::chrono::milliseconds kCheckInterval{10};

}  // namespace

bool unlocked_work_running() { return unlocked_calls > 0; }

Unlocked::Unlocked() : owner_(std::this_thread::get_id()), last_check_(std::chrono::steady_clock::now()) {
  ++unlocked_calls;
  state_ = PyEval_SaveThread();
}

Unlocked::~Unlocked() {
  relock();
  Py_XDECREF(exc_type_);
  Py_XDECREF(exc_value_);
  Py_XDECREF(exc_tb_);
}

void Unlocked::relock() {
  if (!state_) return;
  PyEval_RestoreThread(state_);
  state_ = nullptr;
  --unlocked_calls;
}

bool Unlocked::requested() {
  if (stopped_.load(std::memory_order_relaxed)) return true;
  if (std::this_thread::get_id() != owner_ || !state_) return false;
  const auto now = std::chrono::steady_clock::now();
  if (now - last_check_ < kCheckInterval) return false;
  PyEval_RestoreThread(state_);
  if (PyErr_CheckSignals() < 0) {
    PyErr_Fetch(&exc_type_, &exc_value_, &exc_tb_);
    stopped_.store(true, std::memory_order_relaxed);
  }
  state_ = PyEval_SaveThread();
  last_check_ = std::chrono::steady_clock::now();
  return stopped_.load(std::memory_order_relaxed);
}

void Unlocked::relock_and_check() {
  relock();
  if (exc_type_) {
    PyErr_Restore(exc_type_, exc_value_, exc_tb_);
    exc_type_ = exc_value_ = exc_tb_ = nullptr;
    throw PyErrSet{};
  }
  if (PyErr_CheckSignals() < 0) throw PyErrSet{};
}

void raise_stopped(Unlocked& u) {
  u.relock_and_check();
  PyErr_SetNone(PyExc_KeyboardInterrupt);
  throw PyErrSet{};
}

}  // namespace vlx_py
