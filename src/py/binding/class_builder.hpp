// Class objects: heap types built from type specifications, once per
// process, on first request.  No class accepts subclasses or carries an
// instance dictionary; objects compare and hash by identity.
#pragma once
#include <string>
#include <type_traits>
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

// What a family file says about one of its classes; the layout, dealloc and
// caching come from the record type:
//
//   PyTypeObject* PyEnvelope::py_type() {
//     return class_object<PyEnvelope>({.name = "builtins.Envelope", .doc = kEnvelopeDoc.s,
//                                      .getsets = envelope_getsets,
//                                      .tp_new = constructor<kEnvelopeDoc, envelope_new>});
//   }
struct ClassDef {
  const char* name;                 // "builtins.Results"
  const char* doc;                  // with the constructor's signature line when there is a constructor
  PyMethodDef* methods = nullptr;   // null-terminated, or null
  PyGetSetDef* getsets = nullptr;   // null-terminated, or null
  newfunc tp_new = nullptr;         // null: instances are made only by the system
  reprfunc repr = nullptr;          // text_slot<R, F> (methods.hpp)
  reprfunc str = nullptr;
  lenfunc len = nullptr;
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

// The class object of record type R, built from def on the first call.
template <class R>
PyTypeObject* class_object(const ClassDef& def) {
  static ClassSlot slot;
  static const ClassSpec spec = [&] {
    ClassSpec s = class_spec<R>(def.name, def.doc);
    s.methods = def.methods;
    s.getsets = def.getsets;
    s.tp_new = def.tp_new;
    s.repr = def.repr;
    s.str = def.str;
    s.len = def.len;
    return s;
  }();
  return slot.get(spec);
}

// The constructor slot of a class whose docstring is Doc: F is R(Args&).
template <Lit Doc, auto F>
constexpr newfunc constructor = new_tramp<std::invoke_result_t<decltype(F), Args&>, Doc, F>;

}  // namespace vlx_py
