// Argument binding to docstring signatures and the value converters.
#include "py/binding/args.hpp"

#include <array>
#include <cmath>
#include <cstring>

#include "base/panic.hpp"
#include "text/format.hpp"

namespace vlx_py {

namespace {

// Only spaces are stripped, not tabs or newlines. Text made of spaces alone gives an empty string,
// because a stops where b stands.
std::string trim(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && s[a] == ' ') ++a;
  while (b > a && s[b - 1] == ' ') --b;
  return std::string(s.substr(a, b - a));
}

// One name gives 'a', two give 'a' and 'b', three give 'a', 'b', and 'c': the comma before the
// last "and" appears only from three names on.
std::string quote_list(const std::vector<std::string>& names) {
  std::string out;
  for (size_t k = 0; k < names.size(); ++k) {
    if (k) out += (k + 1 == names.size()) ? (names.size() > 2 ? ", and " : " and ") : ", ";
    out += "'" + names[k] + "'";
  }
  return out;
}

}  // namespace

// Cuts the text between the first '(' and the first ")\n--" into parameters. For example
// "add_bar($self, n1, n2, *, beta=0.0)\n--" with owner "Model" gives qualname "Model.add_bar",
// names n1, n2 and beta, has_default false, false and true, and n_positional 2.
Sig Sig::parse(std::string_view doc, std::string_view owner) {
  Sig s;
  size_t open = doc.find('(');
  size_t close = doc.find(")\n--");
  if (open == std::string_view::npos || close == std::string_view::npos) vlx_base::panic("docstring without a signature line");
  std::string name(doc.substr(0, open));
  s.qualname = owner.empty() ? name : std::string(owner) + "." + name;
  std::string_view params = doc.substr(open + 1, close - open - 1);
  // Split at top-level commas (defaults may hold brackets or quoted text).
  std::vector<std::string> parts;
  int depth = 0;
  bool in_str = false;
  std::string cur;
  for (char c : params) {
    // Inside double quotes commas and brackets are plain text, so a default such as "a,b" neither
    // splits the parameter nor shifts the depth.
    if (in_str) {
      cur += c;
      if (c == '"') in_str = false;
      continue;
    }
    if (c == '"') in_str = true;
    if (c == '(' || c == '[' || c == '{') ++depth;
    if (c == ')' || c == ']' || c == '}') --depth;
    if (c == ',' && depth == 0) {
      parts.push_back(trim(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  // The last parameter has no comma after it and is added here. The test for empty text keeps "()"
  // at no parameters instead of one without a name.
  if (!trim(cur).empty()) parts.push_back(trim(cur));
  bool kwonly = false;
  for (auto& p : parts) {
    // The receiver takes no slot, so index 0 is the first parameter a caller passes and lines up
    // with item 0 of the positional tuple.
    if (p == "$self" || p == "$cls" || p == "$module") continue;
    if (p == "*") {
      kwonly = true;
      continue;
    }
    size_t eq = p.find('=');
    // Without '=' eq is npos and substr takes the whole text. The default's own text is dropped:
    // only its presence is recorded, and the value used comes from the code that reads the
    // argument.
    s.names.push_back(trim(p.substr(0, eq)));
    s.has_default.push_back(eq != std::string::npos);
    // Stops growing at the bare '*', so every index from n_positional on can be given by keyword
    // only.
    if (!kwonly) s.n_positional = s.names.size();
  }
  return s;
}

// Keeps a pointer to sig and borrowed references to the values, so the signature, the tuple and
// the dict must all outlive this object.
Args::Args(const Sig& sig, PyObject* args, PyObject* kwargs) : sig_(&sig) {
  const size_t n = sig.names.size();
  if (n > vals_.size()) vlx_base::panic("too many parameters in a signature");
  Py_ssize_t nargs = args ? PyTuple_GET_SIZE(args) : 0;
  // Must come before the copy below: n_positional is at most n, and n was checked against the
  // slots of vals_, so a tuple that passes here fits.
  if (static_cast<size_t>(nargs) > sig.n_positional) {
    raise_type_error(sig.qualname + "() takes " + std::to_string(sig.n_positional) + " positional argument" +
                     (sig.n_positional == 1 ? "" : "s") + " but " + std::to_string(nargs) + (nargs == 1 ? " was" : " were") +
                     " given");
  }
  for (Py_ssize_t k = 0; k < nargs; ++k) vals_[k] = PyTuple_GET_ITEM(args, k);
  if (kwargs && PyDict_GET_SIZE(kwargs) > 0) {
    PyObject *key, *value;
    Py_ssize_t pos = 0;
    while (PyDict_Next(kwargs, &pos, &key, &value)) {
      if (!PyUnicode_Check(key)) raise_type_error(sig.qualname + "() keywords must be strings");
      Py_ssize_t klen = 0;
      const char* kdata = PyUnicode_AsUTF8AndSize(key, &klen);
      if (!kdata) throw PyErrSet{};
      // The whole name: one holding a NUL matches no parameter.
      const std::string kname(kdata, static_cast<size_t>(klen));
      size_t i = 0;
      while (i < n && sig.names[i] != kname) ++i;
      if (i == n) raise_type_error(sig.qualname + "() got an unexpected keyword argument '" + kname + "'");
      // The keys of a dict are unique, so a slot already filled was filled by position, as in f(1,
      // a=2) where a is the first parameter.
      if (vals_[i]) raise_type_error(sig.qualname + "() got multiple values for argument '" + kname + "'");
      vals_[i] = value;
    }
  }
  std::vector<std::string> missing_pos, missing_kw;
  for (size_t i = 0; i < n; ++i) {
    // The two kinds are gathered apart because each has its own message. When both are missing,
    // the positional ones are reported and the keyword ones are not.
    if (!vals_[i] && !sig.has_default[i]) (i < sig.n_positional ? missing_pos : missing_kw).push_back(sig.names[i]);
  }
  if (!missing_pos.empty()) {
    raise_type_error(sig.qualname + "() missing " + std::to_string(missing_pos.size()) + " required positional argument" +
                     (missing_pos.size() == 1 ? "" : "s") + ": " + quote_list(missing_pos));
  }
  if (!missing_kw.empty()) {
    raise_type_error(sig.qualname + "() missing " + std::to_string(missing_kw.size()) + " required keyword argument" +
                     (missing_kw.size() == 1 ? "" : "s") + ": " + quote_list(missing_kw));
  }
}

namespace {

// Floats held in sequences (a profile of pairs, a history of rows, a numpy
// array) are numbers of the call too.  The depth is bounded: a list that
// holds itself must not recurse without end, and no parameter nests deeper.
constexpr int kFiniteDepth = 3;

// Where a number stands in the arguments: the parameter's name and the index
// at each level of nesting, written out only for a value that is refused (a
// history of rows holds millions of numbers).
struct FinitePlace {
  const std::string& name;
  std::array<Py_ssize_t, kFiniteDepth> at{};
  // Number of leading entries of at that are in use; text() prints only those.
  int depth = 0;
  std::string text() const {
    std::string out = name;
    for (int d = 0; d < depth; ++d) out += '[' + std::to_string(at[static_cast<size_t>(d)]) + ']';
    return out;
  }
};

[[noreturn]] void refuse_value(const Sig& sig, const FinitePlace& where, double x) {
  raise_value_error(vlx_text::format("{}: {} = {} must be finite", sig.qualname, where.text(), x));
}

// A number that is not a Python float but that the argument's conversion
// reads as one (a numpy float32, a 0-d array, a Decimal, a class with
// __float__): read the same way here.  What does not convert is left to the
// conversion, which says why.
void refuse_non_finite_number(const Sig& sig, PyObject* o, const FinitePlace& where) {
  const PyNumberMethods* nb = Py_TYPE(o)->tp_as_number;
  // A Python int is finite whatever its size, and asking for its double could overflow. A type
  // without a float slot has nothing to read here.
  if (PyLong_Check(o) || !nb || !nb->nb_float) return;
  const double x = PyFloat_AsDouble(o);
  // -1.0 is both a valid result and the error mark, so only the pending exception tells them
  // apart.
  if (x == -1.0 && PyErr_Occurred()) {
    // These three mean "does not convert". Anything else raised by the object's own code, such as
    // KeyboardInterrupt, goes on to the caller.
    if (!PyErr_ExceptionMatches(PyExc_TypeError) && !PyErr_ExceptionMatches(PyExc_ValueError) &&
        !PyErr_ExceptionMatches(PyExc_OverflowError))
      throw PyErrSet{};
    // A pending exception left here would make a later genuine -1.0 look like a failure.
    PyErr_Clear();
    return;
  }
  if (!std::isfinite(x)) refuse_value(sig, where, x);
}

// Walks nested sequences depth first, sharing one FinitePlace along the way. For an argument p =
// [[1.0, inf]] the refusal names p[0][1]. Floats are tested before the depth limit, so numbers at
// the third level are still checked and only sequences found there are passed over.
void refuse_non_finite(const Sig& sig, PyObject* o, FinitePlace& where) {
  if (PyFloat_Check(o)) {
    const double x = PyFloat_AS_DOUBLE(o);
    if (!std::isfinite(x)) refuse_value(sig, where, x);
    return;
  }
  if (PyUnicode_Check(o) || PyBytes_Check(o) || PyByteArray_Check(o)) return;
  if (!PySequence_Check(o)) return refuse_non_finite_number(sig, o, where);
  if (where.depth >= kFiniteDepth) return;
  // A list or a tuple as it is; any other sequence read into a list once,
  // so that its items do not change under the walk.
  PyObject* fast = PySequence_Fast(o, "");
  if (!fast) {
    // Not iterable after all (a 0-d array): read as a number, or left to the
    // conversion, which says why.
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw PyErrSet{};
    PyErr_Clear();
    return refuse_non_finite_number(sig, o, where);
  }
  const Ref held = Ref::steal(fast);
  // level is this sequence's own entry in at; raising depth first makes a refusal further down
  // include it in the printed place.
  const size_t level = static_cast<size_t>(where.depth++);
  // The size is read anew at each step: a list is walked in place, and Python code run by a
  // conversion or a signal handler may change its length.
  for (Py_ssize_t k = 0; k < PySequence_Fast_GET_SIZE(fast); ++k) {
    PyObject* item = PySequence_Fast_GET_ITEM(fast, k);
    item_read();
    // A row of plain floats, the common case, read in place.
    if (PyFloat_CheckExact(item) && std::isfinite(PyFloat_AS_DOUBLE(item))) continue;
    where.at[level] = k;
    refuse_non_finite(sig, item, where);
  }
  // Back to the parent's level, so that the next sibling is printed with the right number of
  // indices. A throw skips this, but the place is then discarded with its argument.
  --where.depth;
}

}  // namespace

void Args::refuse_non_finite_floats() const {
  for (size_t i = 0; i < sig_->names.size(); ++i) {
    if (!vals_[i]) continue;
    FinitePlace where{sig_->names[i]};
    refuse_non_finite(*sig_, vals_[i], where);
  }
}

void Args::refuse_non_finite_floats_of(size_t i) const {
  if (!vals_[i]) return;
  FinitePlace where{sig_->names[i]};
  refuse_non_finite(*sig_, vals_[i], where);
}

void Args::omitted(size_t i) const {
  vlx_base::panic(sig_->qualname + "(): argument '" + sig_->names[i] + "' omitted but read without a default");
}

size_t Args::index_of(std::string_view name) const {
  for (size_t i = 0; i < sig_->names.size(); ++i) {
    if (sig_->names[i] == name) return i;
  }
  vlx_base::panic(sig_->qualname + "(): no parameter '" + std::string(name) + "' in the signature");
}

double to_f64(PyObject* o) {
  if (PyFloat_CheckExact(o)) return PyFloat_AS_DOUBLE(o);
  double v = PyFloat_AsDouble(o);
  if (v == -1.0 && PyErr_Occurred()) throw PyErrSet{};
  return v;
}

// PyNumber_Index takes integers only: 2.0 is a TypeError, not a silent 2. A value beyond 64 bits
// raises OverflowError.
int64_t to_i64(PyObject* o) {
  Ref idx = checked(PyNumber_Index(o));
  long long v = PyLong_AsLongLong(idx.get());
  if (v == -1 && PyErr_Occurred()) throw PyErrSet{};
  return static_cast<int64_t>(v);
}

uint64_t to_u64(PyObject* o) {
  Ref idx = checked(PyNumber_Index(o));
  unsigned long long v = PyLong_AsUnsignedLongLong(idx.get());
  // The error mark equals the largest uint64_t, itself a valid value, hence the look at the
  // pending exception.
  if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) throw PyErrSet{};
  return static_cast<uint64_t>(v);
}

// The signed read serves only to find the sign. -1 and -2^70 (overflow below zero) get the
// ValueError; 2^63 overflows upward, passes, and is read by to_u64; 2^64 fails there with
// OverflowError.
CaseIndex to_case_index(PyObject* o) {
  Ref idx = checked(PyNumber_Index(o));
  int overflow = 0;
  const long long v = PyLong_AsLongLongAndOverflow(idx.get(), &overflow);
  if (v == -1 && !overflow && PyErr_Occurred()) throw PyErrSet{};
  if (overflow < 0 || (!overflow && v < 0)) {
    // Python writes the number, since it may be too large for a C++ integer.
    Ref text = checked(PyObject_Str(idx.get()));
    raise_value_error("a case index must be >= 0 (got " + to_text(text.get()) + ")");
  }
  return CaseIndex{to_u64(idx.get())};
}

// Truthiness is not enough: 1, 0 and None are refused with TypeError.
bool to_flag(PyObject* o) {
  if (PyBool_Check(o)) return o == Py_True;
  // NumPy's boolean scalar is accepted too.
  const char* tn = Py_TYPE(o)->tp_name;
  if (std::strcmp(tn, "numpy.bool_") == 0 || std::strcmp(tn, "numpy.bool") == 0) {
    int r = PyObject_IsTrue(o);
    if (r < 0) throw PyErrSet{};
    return r == 1;
  }
  raise_type_error("'" + type_name(o) + "' object cannot be converted to 'PyBool'");
}

std::string to_text(PyObject* o) {
  if (!PyUnicode_Check(o)) raise_type_error("'" + type_name(o) + "' object cannot be converted to 'PyString'");
  Py_ssize_t n = 0;
  const char* s = PyUnicode_AsUTF8AndSize(o, &n);
  if (!s) throw PyErrSet{};
  // The length is passed on, so text after an embedded NUL is kept.
  return std::string(s, static_cast<size_t>(n));
}

Path to_path(PyObject* o) {
  std::string text = to_text(o);
  if (text.find('\0') != std::string::npos) raise_value_error("embedded null byte");
  return Path{std::move(text)};
}

char Conv<char>::from(PyObject* o) {
  std::string s = to_text(o);
  if (PyUnicode_GetLength(o) != 1) raise_value_error("expected a string of length 1");
  return s[0];
}

void check_list(PyObject* o) {
  if (PyUnicode_Check(o)) raise_type_error("Can't extract `str` to `Vec`");
  if (!PySequence_Check(o)) raise_type_error("'" + type_name(o) + "' object cannot be converted to 'Sequence'");
}

size_t seq_len(PyObject* o, bool allow_str) {
  if (allow_str) {
    if (!PySequence_Check(o)) raise_type_error("'" + type_name(o) + "' object cannot be converted to 'Sequence'");
  } else {
    check_list(o);
  }
  Py_ssize_t n = PySequence_Size(o);
  if (n < 0) throw PyErrSet{};
  return static_cast<size_t>(n);
}

// Takes every item before the caller converts the first, so Python code run by a conversion cannot
// alter what is read.
std::vector<Ref> seq_items(PyObject* o) {
  std::vector<Ref> out;
  Ref it = checked(PyObject_GetIter(o));
  while (PyObject* item = PyIter_Next(it.get())) {
    // Owned by the vector before item_read, which may throw.
    out.push_back(Ref::steal(item));
    item_read();
  }
  // PyIter_Next returns null both at the end and on failure; only the pending exception separates
  // them.
  if (PyErr_Occurred()) throw PyErrSet{};
  return out;
}

void run_signal_handlers() {
  if (PyErr_CheckSignals() < 0) throw PyErrSet{};
}

void check_tuple(PyObject* o, size_t k) {
  if (!PyTuple_Check(o)) raise_type_error("'" + type_name(o) + "' object cannot be converted to 'PyTuple'");
  size_t n = static_cast<size_t>(PyTuple_GET_SIZE(o));
  if (n != k) raise_value_error("expected tuple of length " + std::to_string(k) + ", but got tuple of length " + std::to_string(n));
}

Ref dict_items(PyObject* o) {
  if (!PyDict_Check(o)) raise_type_error("'" + type_name(o) + "' object cannot be converted to 'PyDict'");
  return checked(PyDict_Items(o));
}

PyObject* py_f64(double v) { return check(PyFloat_FromDouble(v)); }
PyObject* py_i64(int64_t v) { return check(PyLong_FromLongLong(v)); }
PyObject* py_u64(uint64_t v) { return check(PyLong_FromUnsignedLongLong(v)); }
// True and False are shared objects, so a new reference is taken for the caller to own, as with
// the other py_ functions.
PyObject* py_bool(bool v) { return Py_NewRef(v ? Py_True : Py_False); }
PyObject* py_str(std::string_view s) { return check(PyUnicode_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size()))); }
PyObject* py_none() { return Py_NewRef(Py_None); }
PyObject* py_f64_list(std::span<const double> v) {
  Ref l = checked(PyList_New(static_cast<Py_ssize_t>(v.size())));
  // PyList_SET_ITEM takes over the new float's reference. If making one throws, l frees the partly
  // filled list.
  for (size_t k = 0; k < v.size(); ++k) PyList_SET_ITEM(l.get(), static_cast<Py_ssize_t>(k), check(PyFloat_FromDouble(v[k])));
  return l.release();
}

}  // namespace vlx_py
