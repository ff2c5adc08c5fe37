#include "py/cables/trace_error.hpp"

#include "py/binding/args.hpp"
#include "py/binding/error.hpp"
#include "py/binding/ref.hpp"

namespace vantelorix {

using namespace vlx_py;

void raise_with_trace(const std::string& text, const std::vector<double>& trace) {
  if (trace.empty()) raise_value_error(text);
  Ref exc = Ref::steal(PyObject_CallFunction(PyExc_ValueError, "s#", text.data(), static_cast<Py_ssize_t>(text.size())));
  if (!exc.get()) throw PyErrSet{};
  Ref list = Ref::steal(py_f64_list(trace));
  if (PyObject_SetAttrString(exc.get(), "trace", list.get()) < 0) throw PyErrSet{};
  PyErr_SetObject(PyExc_ValueError, exc.get());
  throw PyErrSet{};
}

}  // namespace vantelorix
