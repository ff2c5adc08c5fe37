// Heap types from type specifications.
#include "py/binding/class_builder.hpp"

namespace vlx_py {

// The slot vector and spec are needed only while PyType_FromSpec runs, but the type keeps pointing
// into the method and getset tables, so those must outlive it.
PyTypeObject* build_class(const ClassSpec& spec) {
  std::vector<PyType_Slot> slots;
  slots.push_back({Py_tp_dealloc, reinterpret_cast<void*>(spec.dealloc)});
  slots.push_back({Py_tp_doc, const_cast<char*>(spec.doc)});
  if (spec.methods) slots.push_back({Py_tp_methods, spec.methods});
  if (spec.getsets) slots.push_back({Py_tp_getset, spec.getsets});
  if (spec.tp_new) slots.push_back({Py_tp_new, reinterpret_cast<void*>(spec.tp_new)});
  if (spec.repr) slots.push_back({Py_tp_repr, reinterpret_cast<void*>(spec.repr)});
  if (spec.str) slots.push_back({Py_tp_str, reinterpret_cast<void*>(spec.str)});
  if (spec.len) slots.push_back({Py_sq_length, reinterpret_cast<void*>(spec.len)});
  slots.push_back({0, nullptr});
  unsigned flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE;
  // Without this flag the type would inherit object's tp_new, and Python code could make an
  // instance whose record was never constructed, which dealloc would then destroy.
  if (!spec.tp_new) flags |= Py_TPFLAGS_DISALLOW_INSTANTIATION;
  PyType_Spec ts{spec.name, static_cast<int>(spec.basicsize), 0, flags, slots.data()};
  return reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&ts));
}

PyTypeObject* ClassSlot::get(const ClassSpec& spec) {
  if (type_) return type_;
  // A failed build is not retried: the first request leaves the build's own error pending, later
  // ones get the panic. "builtins.Results" is reported as "Results"; a name without a point stays
  // whole, since npos + 1 is 0.
  if (failed_) {
    std::string n = spec.name;
    set_panic("An error occurred while initializing class " + n.substr(n.rfind('.') + 1));
    return nullptr;
  }
  type_ = build_class(spec);
  if (!type_) failed_ = true;
  return type_;
}

}  // namespace vlx_py
