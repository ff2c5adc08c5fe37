// Borrow state of a Python object of the system: free, n readers or one
// writer.  The state is only read and changed with the interpreter lock held.
// A conflict comes from re-entrant Python code run during a call (an argument
// conversion calling back into the same object) or, while an engine call runs
// without the lock (unlocked.hpp), from another Python thread.
#pragma once
#include <cstdint>
#include <utility>

#include "py/binding/error.hpp"

namespace vlx_py {

class BorrowFlag {
 public:
  bool try_read() {
    if (state_ < 0) return false;
    ++state_;
    return true;
  }
  bool try_write() {
    if (state_ != 0) return false;
    state_ = -1;
    return true;
  }
  void release_read() { --state_; }
  void release_write() { state_ = 0; }

 private:
  int64_t state_ = 0;  // > 0 readers, -1 one writer
};

// How a conflicting borrow is reported: RuntimeError for the object a call
// was made on, the panic exception for a second object taken inside a call
// (RuntimeError too while some engine call runs without the lock: the
// conflict may then come from another thread and is no broken invariant).
enum class OnConflict { Raise, Panic };

// True while an engine call of any thread runs without the interpreter lock.
bool unlocked_work_running();

class ReadGuard {
 public:
  explicit ReadGuard(BorrowFlag& f, OnConflict c = OnConflict::Raise) : f_(&f) {
    if (!f.try_read()) {
      f_ = nullptr;
      if (c == OnConflict::Panic && !unlocked_work_running()) {
        set_panic("Already mutably borrowed");
        throw PyErrSet{};
      }
      raise_runtime_error("Already mutably borrowed");
    }
  }
  ReadGuard(ReadGuard&& o) noexcept : f_(std::exchange(o.f_, nullptr)) {}
  ReadGuard(const ReadGuard&) = delete;
  ~ReadGuard() {
    if (f_) f_->release_read();
  }

 private:
  BorrowFlag* f_;
};

class WriteGuard {
 public:
  explicit WriteGuard(BorrowFlag& f, OnConflict c = OnConflict::Raise) : f_(&f) {
    if (!f.try_write()) {
      f_ = nullptr;
      if (c == OnConflict::Panic && !unlocked_work_running()) {
        set_panic("Already borrowed");
        throw PyErrSet{};
      }
      raise_runtime_error("Already borrowed");
    }
  }
  WriteGuard(WriteGuard&& o) noexcept : f_(std::exchange(o.f_, nullptr)) {}
  WriteGuard(const WriteGuard&) = delete;
  ~WriteGuard() {
    if (f_) f_->release_write();
  }

 private:
  BorrowFlag* f_;
};

}  // namespace vlx_py
