// Test-only entries for the literal texts of the converted script, so pytest
// can check them against Python's own `float`, `Decimal` and `ast`.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string>

#include "rk5/emit_literals.hpp"
#include "rk5/emit_script.hpp"

namespace {

// Returns a new reference, or null with a Python error set. Strict decoding turns malformed UTF-8
// from the emitter into an exception, and passing the size keeps any embedded NUL.
PyObject* str(const std::string& s) {
  return PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), "strict");
}

}  // namespace

PyObject* vlx_probe_rk5_py_float(PyObject*, PyObject* arg) {
  double v = PyFloat_AsDouble(arg);
  // -1.0 is both the error return of PyFloat_AsDouble and a valid input, so only the pending
  // exception tells them apart.
  if (v == -1.0 && PyErr_Occurred()) return nullptr;
  return str(vlx_rk5::py_float(v));
}

// (string body, quoted name, comment text) of one text.
PyObject* vlx_probe_rk5_py_texts(PyObject*, PyObject* arg) {
  Py_ssize_t n = 0;
  // The UTF-8 buffer belongs to arg, so the view built on it holds only while arg is alive. A
  // non-string argument gives null with the error already set.
  const char* s = PyUnicode_AsUTF8AndSize(arg, &n);
  if (!s) return nullptr;
  std::string_view t(s, static_cast<size_t>(n));
  PyObject* a = str(vlx_rk5::py_string_body(t));
  PyObject* b = str(vlx_rk5::py_quoted(t));
  PyObject* c = str(vlx_rk5::py_comment_text(t));
  // All three conversions run before this test, so any mix of them may be null; Py_XDECREF skips
  // those and frees the others.
  if (!a || !b || !c) {
    Py_XDECREF(a);
    Py_XDECREF(b);
    Py_XDECREF(c);
    return nullptr;
  }
  // The N codes hand the three references over to the tuple, so they must not be released here
  // afterwards.
  return Py_BuildValue("(NNN)", a, b, c);
}

// The script of a deck holding only texts: (title or None, [notes], [case
// names]); every case is empty.
PyObject* vlx_probe_rk5_text_script(PyObject*, PyObject* args) {
  PyObject *title, *notes, *names;
  // The objects are borrowed from args. O! rejects anything but a list, which the unchecked
  // PyList_GET macros below rely on; title is a plain O so that None can pass.
  if (!PyArg_ParseTuple(args, "OO!O!", &title, &PyList_Type, &notes, &PyList_Type, &names)) return nullptr;
  // Copies the text of o into out; false means a Python error is set and the caller must return
  // null.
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
    // Case ids count from 1 in list order: names ["a", "b"] give cases 1 and 2.
    d.model.load_cases.push_back({static_cast<int64_t>(k + 1), t, {}});
  }
  return str(vlx_rk5::deck_to_python(d));
}

// The script of a deck with one empty load case, one ENV over it and one
// SORTIE, both carrying `title`, and the ECRIRE listing `listing`.
PyObject* vlx_probe_rk5_views_script(PyObject*, PyObject* args) {
  const char *title, *listing;
  Py_ssize_t nt = 0, nl = 0;
  // Each s# fills a pointer and a byte count; the counts are used for every copy below, so a NUL
  // inside a text does not cut it short.
  if (!PyArg_ParseTuple(args, "s#s#", &title, &nt, &listing, &nl)) return nullptr;
  vlx_rk5::Deck d;
  d.model.load_cases.push_back({1, std::nullopt, {}});
  vlx_rk5::EnvTerm term;
  term.kind = vlx_rk5::EnvSource::Charg;
  // Refers to the load case with id 1 pushed above.
  term.ids = {1};
  d.env_defs.push_back({std::string(title, static_cast<size_t>(nt)), {term}, 1, false});
  d.sortie_titles.push_back(std::string(title, static_cast<size_t>(nt)));
  d.listing.assign(listing, static_cast<size_t>(nl));
  return str(vlx_rk5::deck_to_python(d));
}

// The script of a deck filling the staging, prestress and fire sections, with
// the PHASAGE block named `name` and its ETAT labelled `label`.
PyObject* vlx_probe_rk5_staged_script(PyObject*, PyObject* args) {
  const char *name = nullptr, *label = nullptr;
  Py_ssize_t nn = 0, nl = 0;
  if (!PyArg_ParseTuple(args, "s#s#", &name, &nn, &label, &nl)) return nullptr;
  using namespace vlx_rk5;
  Deck d;
  auto& m = d.model;
  m.nodes = {{1, {0, 0, 0}}, {2, {0.5, 0, 0}}, {3, {4.5, 0, 0}}, {4, {5, 0, 0}}};
  // Bar k joins nodes k and k + 1, which gives lengths 0.5, 4 and 0.5 along x.
  for (int64_t k = 1; k <= 3; ++k) {
    vlx_model::Bar b;
    b.id = k, b.n1 = k, b.n2 = k + 1, b.section = 1, b.material = 1;
    m.bars.push_back(b);
  }
  m.sections.push_back(vlx_model::Section{1, std::nullopt, vlx_model::SectionConstant{}});  // the bars' CARA
  vlx_model::Support s;
  s.node = 1;
  m.supports = {s};
  MaterialDef c;
  // The quote and the backslash in the aggregate text make the emitter escape both characters.
  c.id = 1, c.fck = 35, c.aggregate = "calc\"areous\\", c.moisture_pct = 0.02;
  d.materials = {c, c};
  d.materials[1].id = 2;
  PrecDef post, pre, odd;
  post.id = 1, post.e = 195000, post.section = 0.0015, post.r1000 = 5.0, post.tension = 1400;
  pre.id = 2, pre.pretension = "bilineaire", pre.lg_scel = 0.8, pre.lg_scel_1 = 0.3, pre.coef = 2;
  // An apostrophe and a line break inside the pretension text, next to the plain "bilineaire" of
  // the second definition.
  odd.id = 3, odd.pretension = "it's\nodd";
  d.precs = {post, pre, odd};
  CableDef c1, c2, c3;
  c1.id = 1, c1.prec = 1, c1.bars = {1, 2, 3}, c1.simul = 2, c1.trace = {{0, 0, 0}, {5, -0.2, 0}};
  c2.id = 2, c2.prec = 2, c2.bars = {1, 2, 3};
  c3.id = 3, c3.prec = 3, c3.bars = {2};
  d.cables = {c1, c2, c3};
  PhasageDef p;
  p.id = 1, p.name = std::string(name, static_cast<size_t>(nn));
  PhaseLoadNodal n;
  n.node = 2, n.fy = -1;
  // The events alternate dates with actions, so their order matters. The id 9 in the second
  // tensioning matches no cable defined above.
  p.events = {PhaseDate{3},       PhaseTension{{2}, true}, PhaseRelease{{2, 3}}, PhaseDate{28},
              PhaseTension{{1, 3, 9}, false}, PhaseCharg{{n}},
              PhaseEtat{std::string(label, static_cast<size_t>(nl))}, PhaseActivateSupports{}};
  d.phasages = {p};
  FireSectionDef slab, poly;
  slab.id = 5, slab.geometry = FireSlab{0.2, 1.0}, slab.exposure = FireFaces{1, 2}, slab.materiau = 1;
  slab.armature = 1;
  poly.id = -7, poly.geometry = FirePerimeter{{{0, 0}, {0, 1}, {1, 1}}}, poly.exposure = FireEdges{{1, 2, 3}};
  poly.materiau = 4;
  d.fire_sections = {slab, poly};
  d.armatures = {{1, std::nullopt, {{1, 3, 0.03, true}}}};
  AcierDef a;
  a.id = 1, a.section = 3e-4, a.klass = "X\"_hot";
  d.aciers = {a};
  ExpositionCurve cn;
  cn.id = 1;
  ExpositionCurve table;
  table.id = 2, table.exposure = vlx_fire::curves::ExposureCurve::table({{0, 20}, {30, 800}}, 25).value();
  d.fire_defs = {cn, table, ExpositionAdiabatic{3}};
  d.feux = {{1, std::nullopt, std::nullopt, 60}};
  d.incendies = {{1, 1, 1}};
  // 5 and -7 are the ids of the two fire sections above, while 8 belongs to neither.
  d.section_links = {{1, 5}, {2, -7}, {3, 8}};
  return str(deck_to_python(d));
}
