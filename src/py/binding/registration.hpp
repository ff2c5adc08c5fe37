// Module registration: every entry is appended to `__all__` and set as a
// module attribute, in call order.
#pragma once
#include <string>
#include <vector>

#include "py/binding/ref.hpp"

namespace vlx_py {

// Appends name to `__all__` (created when missing; TypeError when not a list) and sets the attribute.
void module_add(PyObject* module, const char* name, Ref value);
// Registers a class object under its Python name.
void add_class(PyObject* module, PyTypeObject* type);
// Registers a module function (the definition must have static storage).
void add_function(PyObject* module, PyMethodDef* def);
void add_int(PyObject* module, const char* name, uint32_t v);
void add_float(PyObject* module, const char* name, double v);
void add_text(PyObject* module, const char* name, const char* v);
void add_float_list(PyObject* module, const char* name, const std::vector<double>& v);

}  // namespace vlx_py
