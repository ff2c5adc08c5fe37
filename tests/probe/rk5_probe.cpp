// Test-only entries of the legacy-deck reader for the Python tests: the two
// drivers, the lexer, the expression and condition readers and the rk5.par
// reader, so pytest can use Python's own `eval`, `float` and `repr` as
// oracles.  Never installed.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string>
#include <variant>

#include "model/printed.hpp"
#include "rk5/driver.hpp"
#include "rk5/expr.hpp"
#include "rk5/lexer.hpp"

// Exposes the rk5 reader to Python as plain functions that turn C++ results into floats, strings,
// lists, dicts and tuples. The run entries pass a whole deck through a driver, and deck_dict
// flattens the resulting Deck. The lexer entry reports tokens directly, while the expression,
// condition and list entries share with_cursor, which lexes the text, fills an Env and hands both
// to a small callback. Where a reader reports failure, its text is raised as ValueError. No state
// is kept between calls.
std::string vlx_probe_load_case_text(const vlx_model::LoadCase& c);

namespace {

using namespace vlx_rk5;

// Returns null so that a caller can write `return value_error(...)`: a null result with an
// exception set is how CPython signals failure.
PyObject* value_error(const std::string& text) {
  PyErr_SetString(PyExc_ValueError, text.c_str());
  return nullptr;
}

PyObject* str(std::string_view s) {
  // With "replace", bytes that are not valid UTF-8 become U+FFFD instead of raising, so odd deck
  // text still reaches the test.
  return PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), "replace");
}

PyObject* opt_str(const std::optional<std::string>& s) {
  // An absent value becomes None, which keeps it distinct from a present but empty string.
  if (!s) Py_RETURN_NONE;
  return str(*s);
}

PyObject* ids(const std::vector<int64_t>& v) {
  PyObject* l = PyList_New(static_cast<Py_ssize_t>(v.size()));
  // PyList_SET_ITEM takes over the new reference and does no bounds check, so the list is created
  // at its final size and every slot is filled before it is returned.
  for (size_t k = 0; k < v.size(); ++k) PyList_SET_ITEM(l, static_cast<Py_ssize_t>(k), PyLong_FromLongLong(v[k]));
  return l;
}

const char* env_source_name(EnvSource s) {
  // Indexed by the enumerator's integer value, so the order here must follow EnvSource; a new
  // enumerator needs its name at the matching position.
  static const char* names[] = {"Charg", "Env", "Comb", "Surch", "Spectre", "Etat", "Phasage", "Unrecognised"};
  return names[static_cast<int>(s)];
}

PyObject* deck_dict(const Deck& d) {
  PyObject* out = PyDict_New();
  // Consumes the caller's reference: the dict takes its own, then the original is dropped. Pass
  // only new references, and don't use the object afterwards unless the dict keeps it alive.
  auto put = [&](const char* k, PyObject* v) {
    PyDict_SetItemString(out, k, v);
    Py_DECREF(v);
  };
  std::string option;
  vlx_model::write_printed(option, d.model.option);
  put("option", str(option));
  PyObject* model = PyDict_New();
  auto records = [&](const char* key, const auto& items) {
    // Unlike PyList_SET_ITEM, PyList_Append adds its own reference, so each item is released after
    // being appended.
    PyObject* l = PyList_New(0);
    for (const auto& r : items) {
      PyObject* t = str(vlx_model::printed(r));
      PyList_Append(l, t);
      Py_DECREF(t);
    }
    PyDict_SetItemString(model, key, l);
    Py_DECREF(l);
  };
  records("nodes", d.model.nodes);
  records("bars", d.model.bars);
  records("sections", d.model.sections);
  records("materials", d.model.materials);
  records("supports", d.model.supports);
  PyObject* cases = PyList_New(0);
  for (const auto& c : d.model.load_cases) {
    // Load cases go through their own text helper rather than the `printed` call used for the
    // other records.
    PyObject* t = str(vlx_probe_load_case_text(c));
    PyList_Append(cases, t);
    Py_DECREF(t);
  }
  PyDict_SetItemString(model, "load_cases", cases);
  Py_DECREF(cases);
  put("model", model);
  put("title", opt_str(d.title));
  put("listing", str(d.listing));
  PyObject* notes = PyList_New(0);
  for (const auto& n : d.notes) {
    PyObject* s = str(n);
    PyList_Append(notes, s);
    Py_DECREF(s);
  }
  put("notes", notes);
  PyObject* envs = PyList_New(0);
  for (const EnvDef& e : d.env_defs) {
    PyObject* terms = PyList_New(0);
    for (const EnvTerm& t : e.terms) {
      // "N" hands the new id list over to the tuple without another increment, so it must not be
      // released here.
      PyObject* term = Py_BuildValue("(sNdd)", env_source_name(t.kind), ids(t.ids), t.cfmin, t.cfmax);
      PyList_Append(terms, term);
      Py_DECREF(term);
    }
    // "N" gives up the title and terms references, while "O" adds one for the comb flag because
    // Py_True and Py_False are borrowed.
    PyObject* rec = Py_BuildValue("{s:L,s:N,s:O,s:N}", "id", static_cast<long long>(e.id), "title", opt_str(e.title),
                                  "comb", e.comb ? Py_True : Py_False, "terms", terms);
    PyList_Append(envs, rec);
    Py_DECREF(rec);
  }
  put("env_defs", envs);
  return out;
}

PyObject* driver_result(DriverResult<Deck> r) {
  if (!r.ok()) return value_error(r.error().text());
  return deck_dict(*r);
}

}  // namespace

// rk5_run(text, base_dir, option, lmax, lenient) -> dict
PyObject* vlx_probe_rk5_run(PyObject*, PyObject* args) {
  const char* text;
  Py_ssize_t len;
  const char* base;
  const char* option;
  Py_ssize_t lmax;
  int lenient;
  // "s#" takes the text with its length, so embedded null characters survive; "z" maps None to a
  // null option, and "p" accepts any object by its truth value.
  if (!PyArg_ParseTuple(args, "s#sznp", &text, &len, &base, &option, &lmax, &lenient)) return nullptr;
  Rk5Par par;
  // Passing None keeps the option that a default Rk5Par starts with.
  if (option) par.option = option;
  par.lmax = static_cast<size_t>(lmax);
  return driver_result(run_rk5_str_inner(std::string_view(text, static_cast<size_t>(len)), base, par, lenient != 0));
}

// rk5_run_file(path) -> dict
PyObject* vlx_probe_rk5_run_file(PyObject*, PyObject* arg) {
  const char* path = PyUnicode_AsUTF8(arg);
  if (!path) return nullptr;
  return driver_result(run_rk5_lenient(path));
}

// rk5_lex(text) -> [(debug, value, blank_before)]
PyObject* vlx_probe_rk5_lex(PyObject*, PyObject* arg) {
  Py_ssize_t len;
  const char* text = PyUnicode_AsUTF8AndSize(arg, &len);
  if (!text) return nullptr;
  auto r = lex(std::string_view(text, static_cast<size_t>(len)));
  if (!r.ok()) return value_error(r.error().message());
  // Token text is looked up through lx, so `r` has to stay alive for the whole loop.
  const Lexed& lx = *r;
  PyObject* out = PyList_New(0);
  for (size_t k = 0; k < lx.tokens.size(); ++k) {
    const Token& t = lx.tokens[k];
    PyObject* value;
    // Numbers carry their float, identifiers and quoted strings their text, and other tokens None.
    // A number token with value 2.5 after a blank gives (debug, 2.5, True).
    if (t.kind == Tok::Number) value = PyFloat_FromDouble(t.value);
    else if (t.kind == Tok::Ident || t.kind == Tok::QuotedString) value = str(lx.text(t));
    else value = Py_NewRef(Py_None);
    PyObject* item = Py_BuildValue("(NNO)", str(token_debug(t, lx.pool)), value,
                                   t.blank ? Py_True : Py_False);
    PyList_Append(out, item);
    Py_DECREF(item);
  }
  return out;
}

namespace {

// Lexes `text` and runs `fn` on its cursor with an environment holding pi
// and the given scalars.
template <class F>
PyObject* with_cursor(PyObject* args, F fn) {
  const char* text;
  Py_ssize_t len;
  PyObject* scalars = nullptr;
  // The variables are optional but must be a dict when given; the reference is borrowed, so it is
  // not released.
  if (!PyArg_ParseTuple(args, "s#|O!", &text, &len, &PyDict_Type, &scalars)) return nullptr;
  auto r = lex(std::string_view(text, static_cast<size_t>(len)));
  if (!r.ok()) return value_error(r.error().message());
  const Lexed& lx = *r;
  Env env;
  (void)env.set_scalar("pi", 3.141592653589793);
  if (scalars) {
    PyObject *key, *value;
    Py_ssize_t pos = 0;
    while (PyDict_Next(scalars, &pos, &key, &value)) {
      const char* name = PyUnicode_AsUTF8(key);
      if (!name) return nullptr;
      // The Python type picks the kind of variable: {"n": 3, "xs": [1, 2]} defines scalar n as 3.0
      // and list xs as 1.0, 2.0.
      if (PyList_Check(value)) {
        std::vector<double> vs;
        for (Py_ssize_t k = 0; k < PyList_GET_SIZE(value); ++k) vs.push_back(PyFloat_AsDouble(PyList_GET_ITEM(value, k)));
        (void)env.set_list(name, std::move(vs));
      } else {
        (void)env.set_scalar(name, PyFloat_AsDouble(value));
      }
    }
  }
  // The cursor is built on pointers into lx, so fn must finish with it before this function
  // returns and may hand back only a Python object.
  const Toks toks(lx.tokens.data(), lx.tokens.size(), &lx.pool);
  return fn(toks, env);
}

}  // namespace

// rk5_eval(text[, scalars]) -> float
PyObject* vlx_probe_rk5_eval(PyObject*, PyObject* args) {
  return with_cursor(args, [](const Toks& toks, const Env& env) -> PyObject* {
    auto v = eval(toks, env);
    if (!v.ok()) return value_error(v.error().message());
    return PyFloat_FromDouble(*v);
  });
}

// rk5_condition(text[, scalars]) -> bool
PyObject* vlx_probe_rk5_condition(PyObject*, PyObject* args) {
  return with_cursor(args, [](const Toks& toks, const Env& env) -> PyObject* {
    BoolParser p(toks, env);
    auto v = p.or_(0);
    // ok() tells whether the condition could be read, not whether it holds; a false condition is a
    // normal result and returns False.
    if (!v.ok()) return value_error(v.error().message());
    return PyBool_FromLong(*v);
  });
}

// rk5_list(text[, variables]) -> list of floats, or "TOUT"
PyObject* vlx_probe_rk5_list(PyObject*, PyObject* args) {
  return with_cursor(args, [](const Toks& toks, const Env& env) -> PyObject* {
    auto v = parse_list(toks, env);
    if (!v.ok()) return value_error(v.error().message());
    // Tested before the values so that "all" comes back as a string, which a test can tell apart
    // from an empty list.
    if (v->first.all) return str("TOUT");
    PyObject* out = PyList_New(0);
    for (double x : v->first.values) {
      PyObject* f = PyFloat_FromDouble(x);
      PyList_Append(out, f);
      Py_DECREF(f);
    }
    return out;
  });
}

// rk5_par(text) -> (option, lmax)
PyObject* vlx_probe_rk5_par(PyObject*, PyObject* arg) {
  Py_ssize_t len;
  const char* text = PyUnicode_AsUTF8AndSize(arg, &len);
  if (!text) return nullptr;
  Rk5Par p = Rk5Par::parse(std::string_view(text, static_cast<size_t>(len)));
  // parse yields an Rk5Par directly, so there is no error branch here, unlike the directory
  // variant below. An unset option shows as None.
  return Py_BuildValue("(Nn)", opt_str(p.option), static_cast<Py_ssize_t>(p.lmax));
}

// rk5_par_from_dir(dir) -> (option, lmax)
PyObject* vlx_probe_rk5_par_from_dir(PyObject*, PyObject* arg) {
  const char* dir = PyUnicode_AsUTF8(arg);
  if (!dir) return nullptr;
  auto r = Rk5Par::load_from_dir(dir);
  // A failed load is raised as ValueError, so a test sees it as an exception and not as default
  // settings.
  if (!r.ok()) return value_error(r.error().text());
  return Py_BuildValue("(Nn)", opt_str(r->option), static_cast<Py_ssize_t>(r->lmax));
}
