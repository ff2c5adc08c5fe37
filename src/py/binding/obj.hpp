// The instance layout shared by every class: the object header, the borrow
// flag and the one record the instance owns.
#pragma once
#include <new>
#include <utility>

#include "py/binding/borrow.hpp"

namespace vlx_py {

template <class R>
struct Obj {
  // Instances come from the interpreter's allocator, which aligns to 16 bytes.
  static_assert(alignof(R) <= 16, "record type needs more alignment than Python objects get");
  PyObject_HEAD
  BorrowFlag flag;
  R value;

  ReadGuard read(OnConflict c = OnConflict::Raise) { return ReadGuard(flag, c); }
  WriteGuard write(OnConflict c = OnConflict::Raise) { return WriteGuard(flag, c); }
};

template <class R>
Obj<R>* as_obj(PyObject* o) {
  return reinterpret_cast<Obj<R>*>(o);
}

// Every record type R of a Python class declares `static PyTypeObject* py_type();`
// which builds the class object on first use (see class_builder.hpp).
template <class R>
bool is_instance(PyObject* o) {
  PyTypeObject* t = R::py_type();
  return t && PyObject_TypeCheck(o, t);
}

// Moves a record into a new instance of its class.
template <class R>
PyObject* wrap(R&& value) {
  using T = std::decay_t<R>;
  PyTypeObject* t = T::py_type();
  if (!t) throw PyErrSet{};
  PyObject* o = t->tp_alloc(t, 0);
  if (!o) throw PyErrSet{};
  auto* obj = as_obj<T>(o);
  new (&obj->flag) BorrowFlag();
  new (&obj->value) T(std::forward<R>(value));
  return o;
}

template <class R>
void dealloc_obj(PyObject* o) {
  PyTypeObject* t = Py_TYPE(o);
  as_obj<R>(o)->value.~R();
  t->tp_free(o);
  Py_DECREF(t);
}

}  // namespace vlx_py
