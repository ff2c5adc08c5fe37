// Method tables: trampolines that bind arguments to the docstring signature,
// borrow the object as its body declares, run the body under the exception
// guard and hand back a new reference.
//
//   method<"add_node($self, x, y, z)\n--\n\nAdd a node...", add_node>()
//
// where add_node is `PyObject* add_node(PyModel& self, Args& a)`.
#pragma once
#include <algorithm>
#include <cstddef>

#include "py/binding/args.hpp"

namespace vlx_py {

// A string literal usable as a template argument.
template <size_t N>
struct Lit {
  char s[N];
  constexpr Lit(const char (&a)[N]) { std::copy_n(a, N, s); }
  constexpr size_t size() const { return N - 1; }
};

// The Python name of a docstring's signature line (the text before '(').
template <Lit Doc>
struct DocName {
  static constexpr size_t len() {
    size_t k = 0;
    while (k < Doc.size() && Doc.s[k] != '(') ++k;
    return k;
  }
  struct Buf {
    char s[len() + 1];
  };
  static constexpr Buf make() {
    Buf b{};
    for (size_t k = 0; k < len(); ++k) b.s[k] = Doc.s[k];
    b.s[len()] = '\0';
    return b;
  }
  static constexpr Buf value = make();
};

// What a method body does with its object, declared by the type of its
// first parameter; the trampoline takes the borrow before the body runs and
// gives it back when the body returns, also on failure:
//   PyObject* f(const R& self, Args& a)  reads   (shared borrow)
//   PyObject* f(R& self, Args& a)        writes  (exclusive borrow)
//   PyObject* f(Obj<R>& self, Args& a)   takes its borrows itself (a body
//                                        that converts before borrowing, or
//                                        keeps a reference to the object)
// The same three forms without `Args&` declare methods without arguments.
enum class Access { Read, Write, Own };

template <class F>
struct SelfOf;
template <class R>
struct SelfOf<PyObject* (*)(const R&, Args&)> {
  using type = R;
  static constexpr Access access = Access::Read;
};
template <class R>
struct SelfOf<PyObject* (*)(R&, Args&)> {
  using type = R;
  static constexpr Access access = Access::Write;
};
template <class R>
struct SelfOf<PyObject* (*)(Obj<R>&, Args&)> {
  using type = R;
  static constexpr Access access = Access::Own;
};
template <class R>
struct SelfOf<PyObject* (*)(const R&)> {
  using type = R;
  static constexpr Access access = Access::Read;
};
template <class R>
struct SelfOf<PyObject* (*)(R&)> {
  using type = R;
  static constexpr Access access = Access::Write;
};
template <class R>
struct SelfOf<PyObject* (*)(Obj<R>&)> {
  using type = R;
  static constexpr Access access = Access::Own;
};

// Owner name used in binding TypeErrors ("Model.add_node() ...").
template <class R>
std::string owner_name() {
  std::string n = R::py_type()->tp_name;
  return n.substr(n.rfind('.') + 1);
}

// Names of a call for messages (MemoryError): "Model.add_node", "solve_yaml".
template <class R, Lit Doc>
std::string method_name() {
  return owner_name<R>() + "." + DocName<Doc>::value.s;
}
template <Lit Doc>
std::string function_name() {
  return DocName<Doc>::value.s;
}

// Calls body(self) with the object, or its record under the declared borrow.
template <class R, Access A, class Body>
PyObject* on_self(PyObject* self, Body&& body) {
  Obj<R>& o = *as_obj<R>(self);
  if constexpr (A == Access::Read) {
    ReadGuard g = o.read();
    return body(static_cast<const R&>(o.value));
  } else if constexpr (A == Access::Write) {
    WriteGuard g = o.write();
    return body(o.value);
  } else {
    return body(o);
  }
}

template <Lit Doc, auto F, bool Finite = false>
PyObject* method_tramp(PyObject* self, PyObject* args, PyObject* kwargs) {
  using S = SelfOf<decltype(F)>;
  using R = typename S::type;
  return guarded<PyObject*>(
      [&]() -> PyObject* {
        static const Sig sig = Sig::parse(Doc.s, owner_name<R>());
        Args a(sig, args, kwargs);
        if constexpr (Finite) a.refuse_non_finite_floats();
        return on_self<R, S::access>(self, [&](auto& s) { return F(s, a); });
      },
      nullptr, &method_name<R, Doc>);
}

template <Lit Doc, auto F>
PyObject* noargs_tramp(PyObject* self, PyObject*) {
  using S = SelfOf<decltype(F)>;
  using R = typename S::type;
  return guarded<PyObject*>([&]() -> PyObject* { return on_self<R, S::access>(self, [&](auto& s) { return F(s); }); },
                            nullptr, &method_name<R, Doc>);
}

template <Lit Doc, auto F, bool Finite = false>
PyObject* function_tramp(PyObject*, PyObject* args, PyObject* kwargs) {
  return guarded<PyObject*>(
      [&]() -> PyObject* {
        static const Sig sig = Sig::parse(Doc.s, "");
        Args a(sig, args, kwargs);
        if constexpr (Finite) a.refuse_non_finite_floats();
        return F(a);
      },
      nullptr, &function_name<Doc>);
}

template <Lit Doc, auto F>
PyObject* function_noargs_tramp(PyObject*, PyObject*) {
  return guarded<PyObject*>([&]() -> PyObject* { return F(); }, nullptr, &function_name<Doc>);
}

// Instance method with arguments: F is PyObject*(const R&|R&|Obj<R>&, Args&).
template <Lit Doc, auto F>
constexpr PyMethodDef method() {
  return {DocName<Doc>::value.s, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(method_tramp<Doc, F>)),
          METH_VARARGS | METH_KEYWORDS, Doc.s};
}
// Instance method computing from plain numbers, as finite_function: a NaN or
// an infinity is refused naming the method ("Owner.name") and the argument.
template <Lit Doc, auto F>
constexpr PyMethodDef finite_method() {
  return {DocName<Doc>::value.s,
          reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(method_tramp<Doc, F, true>)),
          METH_VARARGS | METH_KEYWORDS, Doc.s};
}
// Instance method without arguments: F is PyObject*(const R&|R&|Obj<R>&).
template <Lit Doc, auto F>
constexpr PyMethodDef method_noargs() {
  return {DocName<Doc>::value.s, noargs_tramp<Doc, F>, METH_NOARGS, Doc.s};
}
// Static method or module function with arguments: F is PyObject*(Args&).
template <Lit Doc, auto F>
constexpr PyMethodDef function() {
  return {DocName<Doc>::value.s, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function_tramp<Doc, F>)),
          METH_VARARGS | METH_KEYWORDS, Doc.s};
}
// Module function computing from plain numbers: a NaN or an infinity given
// as a float, or held in a list or tuple argument, is refused naming the
// function and the argument, before F runs (a NaN would otherwise fall
// through its comparisons into a number).
template <Lit Doc, auto F>
constexpr PyMethodDef finite_function() {
  return {DocName<Doc>::value.s,
          reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function_tramp<Doc, F, true>)),
          METH_VARARGS | METH_KEYWORDS, Doc.s};
}
template <Lit Doc, auto F>
constexpr PyMethodDef static_method() {
  PyMethodDef d = function<Doc, F>();
  d.ml_flags |= METH_STATIC;
  return d;
}
// Module function or static method without arguments: F is PyObject*().
template <Lit Doc, auto F>
constexpr PyMethodDef function_noargs() {
  return {DocName<Doc>::value.s, function_noargs_tramp<Doc, F>, METH_NOARGS, Doc.s};
}
template <Lit Doc, auto F>
constexpr PyMethodDef static_noargs() {
  PyMethodDef d = function_noargs<Doc, F>();
  d.ml_flags |= METH_STATIC;
  return d;
}

// Read-only property: F is PyObject*(const R&); the object is borrowed as reader.
template <class R, auto F>
PyObject* getter_tramp(PyObject* self, void*) {
  return guarded<PyObject*>(
      [&]() -> PyObject* {
        auto* o = as_obj<R>(self);
        auto g = o->read();
        return F(o->value);
      },
      nullptr);
}
template <class R, auto F>
constexpr PyGetSetDef property(const char* name, const char* doc) {
  return {name, getter_tramp<R, F>, nullptr, doc, nullptr};
}

// repr/str slot: F is PyObject*(const R&); the object is borrowed as reader.
template <class R, auto F>
PyObject* text_slot(PyObject* self) {
  return guarded<PyObject*>([&]() -> PyObject* { return on_self<R, Access::Read>(self, F); }, nullptr);
}

// Constructor: F is R(Args&); the class docstring's first line is its signature.
template <class R, Lit Doc, auto F>
PyObject* new_tramp(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return guarded<PyObject*>(
      [&]() -> PyObject* {
        static const Sig sig = Sig::parse(Doc.s, "");
        Args a(sig, args, kwargs);
        R value = F(a);
        PyObject* o = type->tp_alloc(type, 0);
        if (!o) throw PyErrSet{};
        auto* obj = as_obj<R>(o);
        new (&obj->flag) BorrowFlag();
        new (&obj->value) R(std::move(value));
        return o;
      },
      nullptr, &function_name<Doc>);
}

}  // namespace vlx_py
