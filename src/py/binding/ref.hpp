// Owned references to Python objects and the exception that signals
// "a Python error is set" through C++ code of the binding layer.
#pragma once
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <utility>

namespace vlx_py {

// A strong reference, released on destruction.
class Ref {
 public:
  Ref() = default;
  static Ref steal(PyObject* o) { return Ref(o); }
  static Ref borrow(PyObject* o) {
    Py_XINCREF(o);
    return Ref(o);
  }
  Ref(const Ref& r) : p_(r.p_) { Py_XINCREF(p_); }
  Ref(Ref&& r) noexcept : p_(std::exchange(r.p_, nullptr)) {}
  Ref& operator=(Ref r) noexcept {
    std::swap(p_, r.p_);
    return *this;
  }
  ~Ref() { Py_XDECREF(p_); }
  PyObject* get() const { return p_; }
  PyObject* release() { return std::exchange(p_, nullptr); }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  explicit Ref(PyObject* o) : p_(o) {}
  PyObject* p_ = nullptr;
};

// Thrown after a Python exception has been set; the trampoline returns NULL.
struct PyErrSet {};

// Throws PyErrSet when o is null (a Python error is then set).
inline PyObject* check(PyObject* o) {
  if (!o) throw PyErrSet{};
  return o;
}
inline Ref checked(PyObject* o) { return Ref::steal(check(o)); }

}  // namespace vlx_py
