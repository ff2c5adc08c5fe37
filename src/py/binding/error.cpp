// Exceptions of the binding layer.
#include "py/binding/error.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "py/binding/echo_cut.hpp"

namespace vlx_py {

namespace {

// Sets type(msg) from the whole text, its long echoes cut: a NUL inside a
// user's word stays in the message.  Only a failure to build the text
// (MemoryError) replaces it.
void set_text(PyObject* type, const std::string& msg) {
  const std::string text = cut_echoes(msg);
  // With "replace", bytes that are not UTF-8 become U+FFFD instead of raising UnicodeDecodeError
  // in place of the intended exception.
  PyObject* v = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
  if (!v) return;
  PyErr_SetObject(type, v);
  Py_DECREF(v);
}

[[noreturn]] void raise(PyObject* type, const std::string& msg) {
  set_text(type, msg);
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

// The attribute needs an instance to sit on, so the exception is built here rather than by
// set_text. A null value takes the plain path, which never returns. Each failing Python call has
// already set its own error, so throwing PyErrSet passes that one on.
void raise_value_error_with(const std::string& msg, const char* name, Ref value) {
  if (!value) raise_value_error(msg);
  const std::string text = cut_echoes(msg);
  Ref s = Ref::steal(PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace"));
  if (!s) throw PyErrSet{};
  Ref exc = Ref::steal(PyObject_CallOneArg(PyExc_ValueError, s.get()));
  if (!exc) throw PyErrSet{};
  if (PyObject_SetAttrString(exc.get(), name, value.get()) < 0) throw PyErrSet{};
  PyErr_SetObject(PyExc_ValueError, exc.get());
  throw PyErrSet{};
}

PyObject* panic_type() {
  // The static keeps the reference for the life of the process. A failed creation is kept as null
  // too, and set_panic then aborts.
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
  set_text(t, msg);
  // The callers in guarded return a null value next, which the interpreter accepts only with an
  // exception pending.
  if (!PyErr_Occurred()) abort_at_boundary();
}

void add_processing_note(std::string_view arg) {
  if (!PyErr_Occurred()) return;
  PyObject *type, *value, *tb;
  // Fetching clears the error indicator, so add_note can be called without an exception pending;
  // normalizing makes value a real instance that has the method. PyErr_Restore takes the three
  // references back.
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

void set_no_memory(std::string (*call)(), const char* what) noexcept {
  try {
    // Building the name and message allocates and may itself throw while memory is short; the
    // catch keeps that inside this noexcept function.
    const std::string name = call ? call() + "()" : std::string("the call");
    set_text(PyExc_MemoryError, name + ": out of memory: " + what);
  } catch (...) {
    // Not even the message fits: the bare exception must do.
  }
  // set_text may already have left a MemoryError of its own, which is kept.
  if (!PyErr_Occurred()) PyErr_NoMemory();
}

void name_memory_error(std::string (*call)()) noexcept {
  // An exception must be pending here; guarded calls this only after catching PyErrSet.
  if (!PyErr_ExceptionMatches(PyExc_MemoryError)) return;
  PyObject *type, *value, *tb;
  PyErr_Fetch(&type, &value, &tb);
  PyErr_NormalizeException(&type, &value, &tb);
  // Bare means an empty args tuple, or no value or args to look at. MemoryError() is replaced by
  // one naming the call, while MemoryError("x") is restored untouched.
  bool bare = true;
  if (value) {
    PyObject* args = PyObject_GetAttrString(value, "args");
    if (args) bare = PyTuple_Check(args) && PyTuple_GET_SIZE(args) == 0;
    Py_XDECREF(args);
    PyErr_Clear();
  }
  if (!bare) {
    PyErr_Restore(type, value, tb);
    return;
  }
  Py_XDECREF(type);
  Py_XDECREF(value);
  Py_XDECREF(tb);
  set_no_memory(call, kNoMemoryText);
}

std::string type_name(PyObject* o) {
  PyTypeObject* t = Py_TYPE(o);
  const char* n = t->tp_name;
  const char* dot = std::strrchr(n, '.');
  // "builtins.Results" gives "Results"; a name without a point, such as "int", is returned whole.
  return dot ? dot + 1 : n;
}

}  // namespace vlx_py
