// Exceptions of the binding layer.
#include "py/binding/error.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vlx_py {

namespace {

[[noreturn]] void raise(PyObject* type, const std::string& msg) {
  PyErr_SetString(type, msg.c_str());
  throw PyErrSet{};
}

[[noreturn]] void abort_at_boundary() {
  std::fputs("uncaught panic at ffi boundary\n", stderr);
  std::abort();
}

}  // namespace

void raise_value_error(const std::string& msg) { raise(PyExc_ValueError, msg); }
void raise_type_error(const std::string& msg) { raise(PyExc_TypeError, msg); }
void raise_runtime_error(const std::string& msg) { raise(PyExc_RuntimeError, msg); }
void raise_overflow_error(const std::string& msg) { raise(PyExc_OverflowError, msg); }

PyObject* panic_type() {
  static PyObject* t = PyErr_NewExceptionWithDoc(
      "vantelorix.PanicException",
      "Raised when a call of the engine meets a broken invariant. Derived from BaseException so that "
      "ordinary `except Exception` clauses do not swallow it.",
      PyExc_BaseException, nullptr);
  return t;
}

void set_panic(const std::string& msg) {
  PyObject* t = panic_type();
  if (!t) abort_at_boundary();
  PyErr_SetString(t, msg.c_str());
  if (!PyErr_Occurred()) abort_at_boundary();
}

void add_processing_note(std::string_view arg) {
  if (!PyErr_Occurred()) return;
  PyObject *type, *value, *tb;
  PyErr_Fetch(&type, &value, &tb);
  PyErr_NormalizeException(&type, &value, &tb);
  if (value) {
    std::string note = "while processing '" + std::string(arg) + "'";
    PyObject* r = PyObject_CallMethod(value, "add_note", "s", note.c_str());
    if (r) {
      Py_DECREF(r);
    } else {
      PyErr_Clear();  // without notes the exception goes out as it is
    }
  }
  PyErr_Restore(type, value, tb);
}

std::string type_name(PyObject* o) {
  PyTypeObject* t = Py_TYPE(o);
  const char* n = t->tp_name;
  const char* dot = std::strrchr(n, '.');
  return dot ? dot + 1 : n;
}

}  // namespace vlx_py
