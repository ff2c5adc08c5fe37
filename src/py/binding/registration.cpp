// Module registration helpers.
#include "py/binding/registration.hpp"

#include <cstring>

#include "base/panic.hpp"
#include "py/binding/args.hpp"
#include "py/binding/error.hpp"

namespace vlx_py {

// Takes over `value`: the Ref drops its own reference on return, after the module's attribute has
// taken one for itself.
void module_add(PyObject* module, const char* name, Ref value) {
  Ref all = Ref::steal(PyObject_GetAttrString(module, "__all__"));
  if (!all) {
    // Only a missing `__all__` is recovered from. An error of another kind stays set and travels
    // up with PyErrSet, while the AttributeError has to be cleared before further Python calls are
    // made.
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw PyErrSet{};
    PyErr_Clear();
    all = checked(PyList_New(0));
    if (PyObject_SetAttrString(module, "__all__", all.get()) < 0) throw PyErrSet{};
  } else if (!PyList_Check(all.get())) {
    raise_type_error("'" + type_name(all.get()) + "' object cannot be converted to 'PyList'");
  }
  Ref n = checked(PyUnicode_FromString(name));
  if (PyList_Append(all.get(), n.get()) < 0) vlx_base::panic("could not append __name__ to __all__");
  if (PyObject_SetAttrString(module, name, value.get()) < 0) throw PyErrSet{};
}

void add_class(PyObject* module, PyTypeObject* type) {
  // A null type is read as "a Python error is already set", so none is raised here.
  if (!type) throw PyErrSet{};
  const char* full = type->tp_name;
  // The text after the last dot becomes the attribute name: a tp_name of "pkg.Name" registers
  // "Name", and one without a dot is used whole.
  const char* dot = std::strrchr(full, '.');
  module_add(module, dot ? dot + 1 : full, Ref::borrow(reinterpret_cast<PyObject*>(type)));
}

void add_function(PyObject* module, PyMethodDef* def) {
  Ref modname = checked(PyModule_GetNameObject(module));
  Ref f = checked(PyCFunction_NewEx(def, module, modname.get()));
  Ref name = checked(PyObject_GetAttrString(f.get(), "__name__"));
  // These bytes belong to `name`, not to `f`, so moving `f` away below leaves `n` valid until
  // `name` goes out of scope.
  const char* n = PyUnicode_AsUTF8(name.get());
  if (!n) throw PyErrSet{};
  module_add(module, n, std::move(f));
}

void add_int(PyObject* module, const char* name, uint32_t v) { module_add(module, name, checked(PyLong_FromUnsignedLong(v))); }
void add_float(PyObject* module, const char* name, double v) { module_add(module, name, checked(PyFloat_FromDouble(v))); }
void add_text(PyObject* module, const char* name, const char* v) { module_add(module, name, checked(PyUnicode_FromString(v))); }
void add_float_list(PyObject* module, const char* name, const std::vector<double>& v) {
  module_add(module, name, Ref::steal(py_f64_list(v)));
}

}  // namespace vlx_py
