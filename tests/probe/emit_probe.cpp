// Test-only entries for the literal texts of the converted script, so pytest
// can check them against Python's own `float`, `Decimal` and `ast`.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string>

#include "rk5/emit_literals.hpp"
#include "rk5/emit_script.hpp"

namespace {

PyObject* str(const std::string& s) {
  return PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), "strict");
}

}  // namespace

PyObject* vlx_probe_rk5_py_float(PyObject*, PyObject* arg) {
  double v = PyFloat_AsDouble(arg);
  if (v == -1.0 && PyErr_Occurred()) return nullptr;
  return str(vlx_rk5::py_float(v));
}

// (string body, quoted name, comment text) of one text.
PyObject* vlx_probe_rk5_py_texts(PyObject*, PyObject* arg) {
  Py_ssize_t n = 0;
  const char* s = PyUnicode_AsUTF8AndSize(arg, &n);
  if (!s) return nullptr;
  std::string_view t(s, static_cast<size_t>(n));
  PyObject* a = str(vlx_rk5::py_string_body(t));
  PyObject* b = str(vlx_rk5::py_quoted(t));
  PyObject* c = str(vlx_rk5::py_comment_text(t));
  if (!a || !b || !c) {
    Py_XDECREF(a);
    Py_XDECREF(b);
    Py_XDECREF(c);
    return nullptr;
  }
  return Py_BuildValue("(NNN)", a, b, c);
}

// The script of a deck holding only texts: (title or None, [notes], [case
// names]); every case is empty.
PyObject* vlx_probe_rk5_text_script(PyObject*, PyObject* args) {
  PyObject *title, *notes, *names;
  if (!PyArg_ParseTuple(args, "OO!O!", &title, &PyList_Type, &notes, &PyList_Type, &names)) return nullptr;
  auto text = [](PyObject* o, std::string& out) {
    Py_ssize_t n = 0;
    const char* s = PyUnicode_AsUTF8AndSize(o, &n);
    if (!s) return false;
    out.assign(s, static_cast<size_t>(n));
    return true;
  };
  vlx_rk5::Deck d;
  if (title != Py_None) {
    std::string t;
    if (!text(title, t)) return nullptr;
    d.title = t;
  }
  for (Py_ssize_t k = 0; k < PyList_GET_SIZE(notes); ++k) {
    std::string t;
    if (!text(PyList_GET_ITEM(notes, k), t)) return nullptr;
    d.notes.push_back(t);
  }
  for (Py_ssize_t k = 0; k < PyList_GET_SIZE(names); ++k) {
    std::string t;
    if (!text(PyList_GET_ITEM(names, k), t)) return nullptr;
    d.model.load_cases.push_back({static_cast<int64_t>(k + 1), t, {}});
  }
  return str(vlx_rk5::deck_to_python(d));
}

// The script of a deck with one empty load case, one ENV over it and one
// SORTIE, both carrying `title`, and the ECRIRE listing `listing`.
PyObject* vlx_probe_rk5_views_script(PyObject*, PyObject* args) {
  const char *title, *listing;
  Py_ssize_t nt = 0, nl = 0;
  if (!PyArg_ParseTuple(args, "s#s#", &title, &nt, &listing, &nl)) return nullptr;
  vlx_rk5::Deck d;
  d.model.load_cases.push_back({1, std::nullopt, {}});
  vlx_rk5::EnvTerm term;
  term.kind = vlx_rk5::EnvSource::Charg;
  term.ids = {1};
  d.env_defs.push_back({std::string(title, static_cast<size_t>(nt)), {term}, 1, false});
  d.sortie_titles.push_back(std::string(title, static_cast<size_t>(nt)));
  d.listing.assign(listing, static_cast<size_t>(nl));
  return str(vlx_rk5::deck_to_python(d));
}
