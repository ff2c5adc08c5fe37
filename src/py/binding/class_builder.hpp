// Class objects: heap types built from type specifications, once per
// process, on first request.  No class accepts subclasses or carries an
// instance dictionary; objects compare and hash by identity.
#pragma once
#include <string>
#include <vector>

#include "py/binding/methods.hpp"

namespace vlx_py {

struct ClassSpec {
  const char* name;          // "builtins.Results": module name, a point, the class name
  const char* doc;           // with the constructor's signature line when there is a constructor
  size_t basicsize;
  destructor dealloc;
  PyMethodDef* methods = nullptr;   // null-terminated, or null
  PyGetSetDef* getsets = nullptr;   // null-terminated, or null
  newfunc tp_new = nullptr;         // null: instances are made only by the system
  reprfunc repr = nullptr;
  reprfunc str = nullptr;
  lenfunc len = nullptr;
};

// Builds the class object; null with a Python error set on failure.
PyTypeObject* build_class(const ClassSpec& spec);

// The cached class object of a spec: built on first request; after a failed
// build a later request raises the panic exception naming the class.
class ClassSlot {
 public:
  PyTypeObject* get(const ClassSpec& spec);

 private:
  PyTypeObject* type_ = nullptr;
  bool failed_ = false;
};

template <class R>
ClassSpec class_spec(const char* name, const char* doc) {
  ClassSpec s{};
  s.name = name;
  s.doc = doc;
  s.basicsize = sizeof(Obj<R>);
  s.dealloc = dealloc_obj<R>;
  return s;
}

}  // namespace vlx_py
