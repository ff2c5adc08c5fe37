// Argument binding and conversion.  A call's arguments are bound to the
// signature written on the first line of the docstring; each argument is then
// converted on request, in signature order, by its declared C++ type.  A failed
// conversion keeps its own exception type and carries the note
// "while processing '<name>'".
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "py/binding/obj.hpp"

namespace vlx_py {

// A parsed signature line such as "add_bar($self, n1, n2, beta=0.0)".
struct Sig {
  std::string qualname;          // "Model.add_bar" or "add_bar", for messages
  std::vector<std::string> names;
  std::vector<bool> has_default;
  size_t n_positional = 0;       // parameters before a bare '*'
  static Sig parse(std::string_view doc, std::string_view owner);
};

// A borrowed instance of a class of the system, held as reader for the call.
template <class R>
struct Borrowed {
  Obj<R>* obj;
  ReadGuard guard;
  const R& operator*() const { return obj->value; }
  const R* operator->() const { return &obj->value; }
  PyObject* py() const { return reinterpret_cast<PyObject*>(obj); }
};

template <class T>
struct Conv;  // Conv<T>::from(PyObject*) -> T, throws PyErrSet

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

class Args {
 public:
  // Binds positional and keyword arguments; raises TypeError on too many,
  // unknown, repeated or missing required arguments.
  Args(const Sig& sig, PyObject* args, PyObject* kwargs);

  // The argument object, or null when omitted.
  PyObject* raw(size_t i) const { return vals_[i]; }
  bool given(size_t i) const { return vals_[i] != nullptr; }
  const std::string& name(size_t i) const { return sig_->names[i]; }
  // The position of a parameter by name; a name the signature lacks is a
  // fault of the method body.
  size_t index_of(std::string_view name) const;

  // Refuses a NaN or an infinity given as a float to any parameter, or held
  // in its sequences (nested up to three deep), with ValueError
  // "{fn}: {arg} = {value} must be finite" ("{arg}[i][j]" for a held one).
  void refuse_non_finite_floats() const;
  // The same for argument i alone (nothing when it was not given).
  void refuse_non_finite_floats_of(size_t i) const;

  // Converts argument i (which must have been given or be optional).
  template <class T>
  T get(size_t i) const {
    if constexpr (!IsOptional<T>::value) {
      if (!vals_[i]) omitted(i);
    }
    return convert<T>(vals_[i], i);
  }
  // Converts argument i, or returns the default when omitted.
  template <class T>
  T get_or(size_t i, T dflt) const {
    if (!vals_[i]) return dflt;
    return convert<T>(vals_[i], i);
  }
  // Borrows argument i as an instance of class R (reader for the call).
  template <class R>
  Borrowed<R> instance(size_t i) const;

 private:
  template <class T>
  T convert(PyObject* o, size_t i) const {
    try {
      return Conv<T>::from(o);
    } catch (const PyErrSet&) {
      add_processing_note(sig_->names[i]);
      throw;
    }
  }
  // An omitted argument read without a default is a fault of the method body.
  [[noreturn]] void omitted(size_t i) const;
  const Sig* sig_;
  std::array<PyObject*, 40> vals_{};
};

// ---- converters ---------------------------------------------------------

double to_f64(PyObject* o);
int64_t to_i64(PyObject* o);
uint64_t to_u64(PyObject* o);
bool to_flag(PyObject* o);
std::string to_text(PyObject* o);
// A file-system path given as text.  The operating system reads a path up to
// its first NUL, so a path holding one is refused ("embedded null byte", as
// the built-in open() says) before any file is opened or created.
struct Path {
  std::string text;
};
Path to_path(PyObject* o);
// A position in a list of load cases or states.  Cases count from 0 only: a
// negative index (Python's -1 for the last) is a ValueError naming it, not
// the OverflowError of an unsigned count; beyond 64 bits is still an
// OverflowError.
struct CaseIndex {
  uint64_t value = 0;
};
CaseIndex to_case_index(PyObject* o);
// Checks the sequence protocol (str refused unless allow_str) and returns its length.
size_t seq_len(PyObject* o, bool allow_str);
// Checks that o may be taken as a list: a sequence other than str.  Its length
// is not asked for: the items are taken by iteration.
void check_list(PyObject* o);
// Items of a sequence, as new references.
std::vector<Ref> seq_items(PyObject* o);
// Counts one item read from a script's list; every few thousand items it
// runs the interpreter's signal handlers, so that Ctrl-C stops a long read
// (a force history of millions of values) with KeyboardInterrupt instead of
// waiting for its end.  Needs the interpreter lock, which guards the count
// (items of every list, nested ones included, so that a long list of short
// rows and a short list of long rows are looked at alike).
inline uint32_t items_read = 0;
void run_signal_handlers();
inline void item_read() {
  if (++items_read % 4096 == 0) run_signal_handlers();
}

template <>
struct Conv<double> {
  static double from(PyObject* o) { return to_f64(o); }
};
template <>
struct Conv<int64_t> {
  static int64_t from(PyObject* o) { return to_i64(o); }
};
template <>
struct Conv<uint64_t> {
  static uint64_t from(PyObject* o) { return to_u64(o); }
};
template <>
struct Conv<CaseIndex> {
  static CaseIndex from(PyObject* o) { return to_case_index(o); }
};
template <>
struct Conv<uint8_t> {
  static uint8_t from(PyObject* o) {
    uint64_t v = to_u64(o);
    if (v > 255) raise_overflow_error("out of range integral type conversion attempted");
    return static_cast<uint8_t>(v);
  }
};
template <>
struct Conv<bool> {
  static bool from(PyObject* o) { return to_flag(o); }
};
template <>
struct Conv<std::string> {
  static std::string from(PyObject* o) { return to_text(o); }
};
template <>
struct Conv<Path> {
  static Path from(PyObject* o) { return to_path(o); }
};
template <>
struct Conv<char> {
  static char from(PyObject* o);
};
template <class T>
struct Conv<std::optional<T>> {
  static std::optional<T> from(PyObject* o) {
    if (!o || o == Py_None) return std::nullopt;
    return Conv<T>::from(o);
  }
};
template <size_t N>
struct Conv<std::array<double, N>> {
  static std::array<double, N> from(PyObject* o) {
    size_t n = seq_len(o, true);
    if (n != N) raise_value_error("expected a sequence of length " + std::to_string(N) + " (got " + std::to_string(n) + ")");
    std::array<double, N> out{};
    for (size_t k = 0; k < N; ++k) {
      Ref item = checked(PySequence_GetItem(o, static_cast<Py_ssize_t>(k)));
      out[k] = to_f64(item.get());
    }
    return out;
  }
};
template <class T>
struct Conv<std::vector<T>> {
  static std::vector<T> from(PyObject* o) {
    check_list(o);
    std::vector<T> out;
    for (auto& item : seq_items(o)) out.push_back(Conv<T>::from(item.get()));
    return out;
  }
};
void check_tuple(PyObject* o, size_t k);
template <class... T>
struct Conv<std::tuple<T...>> {
  static std::tuple<T...> from(PyObject* o) {
    check_tuple(o, sizeof...(T));
    return items(o, std::index_sequence_for<T...>{});
  }
  template <size_t... I>
  static std::tuple<T...> items(PyObject* o, std::index_sequence<I...>) {
    return std::tuple<T...>{Conv<T>::from(PyTuple_GET_ITEM(o, I))...};
  }
};
// Checks that o is a dict and returns a snapshot of its items (a list of
// (key, value) tuples holding their own references): converting a value may
// run Python code that changes the dict.
Ref dict_items(PyObject* o);
template <class K, class V>
struct Conv<std::map<K, V>> {
  static std::map<K, V> from(PyObject* o) {
    Ref items = dict_items(o);
    std::map<K, V> out;
    for (Py_ssize_t k = 0; k < PyList_GET_SIZE(items.get()); ++k) {
      PyObject* item = PyList_GET_ITEM(items.get(), k);
      K key = Conv<K>::from(PyTuple_GET_ITEM(item, 0));
      out[std::move(key)] = Conv<V>::from(PyTuple_GET_ITEM(item, 1));
    }
    return out;
  }
};

template <class R>
Borrowed<R> borrow_instance(PyObject* o) {
  if (!is_instance<R>(o)) {
    if (PyErr_Occurred()) throw PyErrSet{};
    raise_type_error("'" + type_name(o) + "' object cannot be converted to '" +
                     std::string(R::py_type()->tp_name).substr(std::string(R::py_type()->tp_name).rfind('.') + 1) + "'");
  }
  auto* obj = as_obj<R>(o);
  return Borrowed<R>{obj, obj->read()};
}

template <class R>
Borrowed<R> Args::instance(size_t i) const {
  if (!vals_[i]) omitted(i);
  try {
    return borrow_instance<R>(vals_[i]);
  } catch (const PyErrSet&) {
    add_processing_note(sig_->names[i]);
    throw;
  }
}

// ---- conversions to Python ----------------------------------------------

PyObject* py_f64(double v);
PyObject* py_i64(int64_t v);
PyObject* py_u64(uint64_t v);
PyObject* py_bool(bool v);
PyObject* py_str(std::string_view s);
PyObject* py_none();
// Any contiguous run of doubles: a vector, a fixed-size array or part of one.
PyObject* py_f64_list(std::span<const double> v);
template <class T, class F>
PyObject* py_list(const std::vector<T>& v, F&& item) {
  Ref l = checked(PyList_New(static_cast<Py_ssize_t>(v.size())));
  for (size_t k = 0; k < v.size(); ++k) PyList_SET_ITEM(l.get(), static_cast<Py_ssize_t>(k), check(item(v[k])));
  return l.release();
}
template <class... O>
PyObject* py_tuple(O... items) {
  PyObject* arr[] = {items...};
  for (PyObject* p : arr) {
    if (!p) {
      for (PyObject* q : arr) Py_XDECREF(q);
      throw PyErrSet{};
    }
  }
  Ref t = checked(PyTuple_New(sizeof...(O)));
  for (size_t k = 0; k < sizeof...(O); ++k) PyTuple_SET_ITEM(t.get(), static_cast<Py_ssize_t>(k), arr[k]);
  return t.release();
}

}  // namespace vlx_py
