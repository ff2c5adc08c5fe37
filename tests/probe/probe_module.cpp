// _vlx_probe: a TEST-ONLY extension module that reads the record held by a
// `vantelorix.Model` object and returns its printed form, so the Python tests
// can check what the building methods stored without a public accessor.
//
// It reaches the record by reinterpreting the object as the binding layer's
// instance layout.  That is sound only because this module is compiled from
// the same headers by the same compiler as `vantelorix` in the same build
// tree; the type name and instance size are checked first as a guard against
// a stale probe.  It is built only with the test suites and never installed.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <variant>

#include "model/printed.hpp"
#include "model/soil_records.hpp"
#include "py/model/model.hpp"

namespace {

using namespace vlx_model;
using ModelObject = vlx_py::Obj<vantelorix::PyModel>;

// ---- test-only renderings of records that have no printed form ---------------
// They follow the grammar of the printed forms: "Name { field: value, ... }".

class Rec : public PrintedFields {
 public:
  using PrintedFields::PrintedFields;
  // field(name) returns the string to append the value to; every helper in this class relies on
  // that to write in place.
  void u64(const char* name, uint64_t v) { field(name) += std::to_string(v); }
  // The word goes in bare, without quotes, as suits enumerator names.
  void word(const char* name, const char* w) { field(name) += w; }
  // Written as a bracketed list in storage order, with the same number writer for every component.
  void strain(const char* name, const Strain4& s) {
    std::string& o = field(name);
    o += '[';
    for (size_t k = 0; k < s.size(); ++k) {
      if (k) o += ", ";
      write_f64(o, s[k]);
    }
    o += ']';
  }
};

// The switch has no default, so a compiler can warn when an enumerator is added without a name
// here.
const char* frame_name(LoadFrame f) {
  switch (f) {
    case LoadFrame::Global: return "Global";
    case LoadFrame::Local: return "Local";
    case LoadFrame::Projected: return "Projected";
  }
  // Reached only by a value that matches no enumerator above; the text then shows a question mark.
  return "?";
}

// Writes one load as a record named after its type. The visitor is instantiated once per
// alternative of Load, and if constexpr keeps only the matching branch, so each branch may use
// members the other load types lack. The order of the calls is the order of the fields in the
// text, so moving one changes what the tests compare.
void write_load(std::string& out, const Load& load) {
  std::visit(
      [&](const auto& l) {
        using L = std::decay_t<decltype(l)>;
        if constexpr (std::is_same_v<L, NodalForce>) {
          Rec r(out, "NodalForce");
          r.i64("node", l.node);
          r.f64("fx", l.fx), r.f64("fy", l.fy), r.f64("fz", l.fz);
          r.f64("mx", l.mx), r.f64("my", l.my), r.f64("mz", l.mz);
        } else if constexpr (std::is_same_v<L, BarUniform>) {
          Rec r(out, "BarUniform");
          r.i64("bar", l.bar);
          r.f64("wx", l.wx), r.f64("wy", l.wy), r.f64("wz", l.wz);
          r.word("frame", frame_name(l.frame));
        } else if constexpr (std::is_same_v<L, BarLinear>) {
          Rec r(out, "BarLinear");
          r.i64("bar", l.bar);
          r.f64("wx1", l.wx1), r.f64("wy1", l.wy1), r.f64("wz1", l.wz1);
          r.f64("wx2", l.wx2), r.f64("wy2", l.wy2), r.f64("wz2", l.wz2);
          r.f64("x1", l.x1), r.f64("x2", l.x2);
          r.word("frame", frame_name(l.frame));
        } else if constexpr (std::is_same_v<L, BarParabolic>) {
          Rec r(out, "BarParabolic");
          r.i64("bar", l.bar);
          r.f64("wx0", l.wx0), r.f64("wy0", l.wy0), r.f64("wz0", l.wz0);
          r.f64("wxm", l.wxm), r.f64("wym", l.wym), r.f64("wzm", l.wzm);
          r.f64("wx1", l.wx1), r.f64("wy1", l.wy1), r.f64("wz1", l.wz1);
          r.word("frame", frame_name(l.frame));
        } else if constexpr (std::is_same_v<L, ImposedStrain>) {
          Rec r(out, "ImposedStrain");
          r.i64("bar", l.bar);
          r.f64("eps_x", l.eps_x), r.f64("kappa_x", l.kappa_x), r.f64("kappa_y", l.kappa_y);
          r.f64("kappa_z", l.kappa_z);
        } else if constexpr (std::is_same_v<L, ImposedStrainLinear>) {
          Rec r(out, "ImposedStrainLinear");
          r.i64("bar", l.bar);
          r.f64("x1", l.x1), r.f64("x2", l.x2);
          r.strain("e1", l.e1), r.strain("e2", l.e2);
        } else if constexpr (std::is_same_v<L, ImposedStrainParabolic>) {
          Rec r(out, "ImposedStrainParabolic");
          r.i64("bar", l.bar);
          r.strain("e0", l.e0), r.strain("emid", l.emid), r.strain("e1", l.e1);
        } else if constexpr (std::is_same_v<L, Dislocation>) {
          Rec r(out, "Dislocation");
          r.i64("bar", l.bar);
          r.f64("at", l.at);
          r.strain("jump", l.jump);
        } else if constexpr (std::is_same_v<L, ShearDislocation>) {
          Rec r(out, "ShearDislocation");
          r.i64("bar", l.bar);
          r.f64("at", l.at), r.f64("vy", l.vy), r.f64("vz", l.vz);
        } else if constexpr (std::is_same_v<L, SupportDisp>) {
          Rec r(out, "SupportDisp");
          r.i64("node", l.node);
          // Component c is labelled with kDofNames[c], so the names and l.d must keep the same
          // order. The optional form is used so that a component left free can be told from one
          // held at zero.
          for (int c = 0; c < 6; ++c) r.opt_f64(kDofNames[c], l.d[static_cast<size_t>(c)]);
        } else if constexpr (std::is_same_v<L, Thermal>) {
          Rec r(out, "Thermal");
          r.i64("bar", l.bar);
          r.f64("dt", l.dt), r.f64("gy", l.gy), r.f64("gz", l.gz);
        } else if constexpr (std::is_same_v<L, SelfWeight>) {
          Rec r(out, "SelfWeight");
          r.f64("gx", l.gx), r.f64("gy", l.gy), r.f64("gz", l.gz);
        } else if constexpr (std::is_same_v<L, BarConcentrated>) {
          Rec r(out, "BarConcentrated");
          r.i64("bar", l.bar);
          r.f64("at", l.at);
          r.f64("fx", l.fx), r.f64("fy", l.fy), r.f64("fz", l.fz);
          r.word("frame", frame_name(l.frame));
        } else if constexpr (std::is_same_v<L, BarForceFlow>) {
          // A phasing's own tendon load: never in a deck's load cases.
          Rec r(out, "BarForceFlow");
          r.i64("bar", l.bar);
          r.f64("scale", l.scale), r.f64("dir_y", l.dir_y), r.f64("dir_z", l.dir_z);
        } else {
          // Only BarWindLoad may get this far. A new alternative added to Load without a branch of
          // its own stops the build here instead of being printed under the wrong name.
          static_assert(std::is_same_v<L, BarWindLoad>);
          Rec r(out, "BarWindLoad");
          r.i64("bar", l.bar);
          r.f64("wx", l.wx), r.f64("wy", l.wy), r.f64("wz", l.wz), r.f64("mx", l.mx);
          // These two sit in the nested along member but are printed flat, beside the load's own
          // fields.
          r.f64("z1", l.along.z1), r.f64("z2", l.along.z2);
        }
      },
      load);
}

// Writes "[a, b]" with no separator after the last item, and "[]" for an empty vector. write_item
// is called as write_item(out, item) and must append to out, which lets the writers in this file
// be passed directly.
template <class T, class W>
void write_list(std::string& out, const std::vector<T>& items, W write_item) {
  out += '[';
  for (size_t k = 0; k < items.size(); ++k) {
    if (k) out += ", ";
    write_item(out, items[k]);
  }
  out += ']';
}

// Both nested writers append to the string that r.field returns, so the name and the loads end up
// inside this record. The loads keep the order in which they are stored, so the text also shows a
// change of order.
void write_case(std::string& out, const LoadCase& c) {
  Rec r(out, "LoadCase");
  r.i64("id", c.id);
  write_opt_text(r.field("name"), c.name);
  write_list(r.field("loads"), c.loads, write_load);
}

// Matches the signature write_list expects, so model_text can pass it by name.
void write_warping(std::string& out, const WarpingSection& w) {
  Rec r(out, "WarpingSection");
  r.i64("section", w.section);
  r.f64("iw", w.iw);
  r.f64("beta_x", w.beta_x);
}

// Follows the pattern of frame_name: no default, and a question mark for a value outside the
// enumeration.
const char* soil_axis_name(vlx_model::SoilAxis a) {
  switch (a) {
    case vlx_model::SoilAxis::Fx: return "Fx";
    case vlx_model::SoilAxis::Fy: return "Fy";
    case vlx_model::SoilAxis::Fz: return "Fz";
    case vlx_model::SoilAxis::Mx: return "Mx";
  }
  return "?";
}

void write_soil_spring(std::string& out, const vlx_model::SoilSpring& s) {
  Rec r(out, "SoilSpring");
  r.i64("node", s.node);
  // The degree of freedom is printed as its stored number, not through kDofNames as in
  // SupportDisp.
  r.u64("dof", s.dof);
  r.f64("f_lo", s.f_lo);
  r.f64("f_hi", s.f_hi);
}

void write_soil_cap(std::string& out, const vlx_model::BarSoilCap& c) {
  Rec r(out, "BarSoilCap");
  r.i64("bar", c.bar);
  r.word("axis", soil_axis_name(c.axis));
  r.f64("p_lim", c.p_lim);
  // The two flags are printed separately, so a cap on one side only can be told from a cap on
  // both.
  r.boolean("pos", c.pos);
  r.boolean("neg", c.neg);
}

// Returns string literals, so the pointer stays valid and nobody has to free it.
const char* law_shape_name(vlx_fiber::ambient::AmbientLaw::Shape s) {
  using S = vlx_fiber::ambient::AmbientLaw::Shape;
  switch (s) {
    case S::ParabolaRectangle: return "ParabolaRectangle";
    case S::Bilinear: return "Bilinear";
    case S::TensionSoftening: return "TensionSoftening";
    case S::StrainHardening: return "StrainHardening";
    case S::Sargin: return "Sargin";
  }
  return "?";
}

// Writes the station rule as a nested record, then the fibres and the laws as lists of records.
// The lambdas passed to write_list do the same work as the named writers above.
void write_fiber_bar(std::string& out, const vlx_fiber::matnl::FiberBarSpec& s) {
  using Kind = vlx_fiber::frame::StationRule::Kind;
  Rec r(out, "FiberBarSpec");
  r.i64("bar", s.bar);
  {
    // Any kind other than GaussLobatto is printed as Concentrated, so a third kind would need a
    // case of its own here. Only the parameters that belong to the chosen kind are written.
    const bool lobatto = s.rule.kind == Kind::GaussLobatto;
    // This record writes into the field opened on the outer one. The enclosing braces end its life
    // before r takes its next field.
    Rec rule(r.field("rule"), lobatto ? "GaussLobatto" : "Concentrated");
    if (lobatto) {
      rule.u64("points", s.rule.points);
    } else {
      rule.f64("xi", s.rule.xi);
      rule.f64("hinge_length", s.rule.hinge_length);
    }
  }
  write_list(r.field("fibers"), s.fibers, [](std::string& o, const vlx_fiber::engine::SectionFiber& f) {
    Rec fr(o, "SectionFiber");
    fr.f64("y", f.y);
    fr.f64("z", f.z);
    fr.f64("area", f.area);
    // The law is printed as the number stored in the fibre, not as the law's contents; the laws
    // themselves follow in their own list.
    fr.u64("law", f.law);
  });
  write_list(r.field("laws"), s.laws, [](std::string& o, const vlx_fiber::ambient::AmbientLaw& l) {
    Rec lr(o, "AmbientLaw");
    lr.word("shape", law_shape_name(l.shape));
    std::string& p = lr.field("p");
    p += '[';
    // All entries of p are printed whatever the shape, so a leftover value in an entry shows up in
    // the text too.
    for (size_t k = 0; k < std::size(l.p); ++k) {
      if (k) p += ", ";
      write_f64(p, l.p[k]);
    }
    p += ']';
    lr.opt_f64("eps_u", l.eps_u);
  });
}

// One line per part, "name: printed form": the printed parts of the record,
// its warping sections, cases and soil records, then the Model's fibre bars.
std::string model_text(const vantelorix::PyModel& pm) {
  // Most lines read this inner record; the fibre bars are kept beside it on the Python-side
  // object, so the last line reads pm instead.
  const Model& m = pm.model;
  std::string out;
  // Appends the label and returns out itself, so line("nodes") can stand as the output argument of
  // a writer. Arguments are evaluated before the call, which puts the label ahead of the value.
  auto line = [&](const char* name) -> std::string& {
    out += name;
    out += ": ";
    return out;
  };
  // Each statement makes one whole line: label, printed form, then the line break after the comma
  // operator. The parts down to cable_elements go through write_printed.
  write_printed(line("option"), m.option), out += '\n';
  write_printed(line("nodes"), m.nodes), out += '\n';
  write_printed(line("bars"), m.bars), out += '\n';
  write_printed(line("sections"), m.sections), out += '\n';
  write_printed(line("materials"), m.materials), out += '\n';
  write_printed(line("supports"), m.supports), out += '\n';
  write_printed(line("cable_elements"), m.cable_elements), out += '\n';
  // From here on the parts use the writers of this file, through write_list.
  write_list(line("warping_sections"), m.warping_sections, write_warping), out += '\n';
  write_list(line("load_cases"), m.load_cases, write_case), out += '\n';
  write_list(line("soil_springs"), m.soil_springs, write_soil_spring), out += '\n';
  write_list(line("bar_soil_caps"), m.bar_soil_caps, write_soil_cap), out += '\n';
  write_list(line("fiber_bars"), pm.fiber_bars, write_fiber_bar), out += '\n';
  return out;
}

// Checks the object, takes a read borrow, renders to a C++ string, gives the borrow back and only
// then builds the Python string.
PyObject* probe_model_text(PyObject*, PyObject* arg) {
  PyTypeObject* t = Py_TYPE(arg);
  // The name is compared as stored in the type object, which says builtins although the class is
  // used as vantelorix.Model. The size test then catches an instance layout that differs in size
  // from the one compiled in here. A Python subclass with another name is refused as well.
  if (std::strcmp(t->tp_name, "builtins.Model") != 0 || t->tp_basicsize != static_cast<Py_ssize_t>(sizeof(ModelObject))) {
    PyErr_Format(PyExc_TypeError, "expected a vantelorix.Model of this build (got '%s' of %zd bytes, want %zu)",
                 t->tp_name, t->tp_basicsize, sizeof(ModelObject));
    return nullptr;
  }
  // Valid only after both tests above; the cast itself checks nothing.
  auto* obj = reinterpret_cast<ModelObject*>(arg);
  // Rendering runs no Python code, so only a caller already inside a writing
  // method of this model (a re-entrant conversion) can meet a writer here.
  if (!obj->flag.try_read()) {
    // The borrow was not obtained, so this path must not release it.
    PyErr_SetString(PyExc_RuntimeError, "Already mutably borrowed");
    return nullptr;
  }
  std::string text;
  // A C++ exception must not travel through the interpreter's C frames. Whatever is thrown while
  // the text is built is reported to Python as a MemoryError.
  try {
    text = model_text(obj->value);
  } catch (...) {
    // The borrow has to be given back on this path too, or the model would stay marked as being
    // read.
    obj->flag.release_read();
    PyErr_NoMemory();
    return nullptr;
  }
  // text is a separate copy, so the model is no longer needed from here on.
  obj->flag.release_read();
  // Decodes the bytes as UTF-8 with an explicit length. On failure it returns null with the error
  // set, which is passed on as it is.
  return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

}  // namespace

// The printed form of one load case (shared with rk5_probe.cpp).
std::string vlx_probe_load_case_text(const vlx_model::LoadCase& c) {
  // write_case is local to this file because of the unnamed namespace; this wrapper gives other
  // sources of the module a way to call it.
  std::string out;
  write_case(out, c);
  return out;
}

// Legacy-deck entries (rk5_probe.cpp).
PyObject* vlx_probe_rk5_run(PyObject*, PyObject* args);
// These declarations must stay outside the unnamed namespace: inside it they would name new
// functions local to this file, and the definitions elsewhere would not be linked to them.
PyObject* vlx_probe_rk5_run_file(PyObject*, PyObject* arg);
PyObject* vlx_probe_rk5_lex(PyObject*, PyObject* arg);
PyObject* vlx_probe_rk5_eval(PyObject*, PyObject* args);
PyObject* vlx_probe_rk5_condition(PyObject*, PyObject* args);
PyObject* vlx_probe_rk5_list(PyObject*, PyObject* args);
PyObject* vlx_probe_rk5_par(PyObject*, PyObject* arg);
PyObject* vlx_probe_rk5_par_from_dir(PyObject*, PyObject* arg);
PyObject* vlx_probe_rk5_py_float(PyObject*, PyObject* arg);
PyObject* vlx_probe_rk5_py_texts(PyObject*, PyObject* arg);
PyObject* vlx_probe_rk5_text_script(PyObject*, PyObject* args);
PyObject* vlx_probe_rk5_views_script(PyObject*, PyObject* args);
PyObject* vlx_probe_rk5_staged_script(PyObject*, PyObject* args);
// Option defaults of the bindings (options_probe.cpp).
PyObject* vlx_probe_option_defaults(PyObject*, PyObject*);

namespace {

// The flag has to match how each function reads its second parameter: METH_O passes the single
// argument itself, METH_VARARGS passes a tuple for PyArg_ParseTuple, and METH_NOARGS passes null.
// The compiler cannot check this, since all the functions have the same C signature. The all-null
// entry ends the table. Python keeps pointers into it, so it must have static storage.
PyMethodDef probe_methods[] = {
    {"rk5_run", vlx_probe_rk5_run, METH_VARARGS, "rk5_run(text, base_dir, option, lmax, lenient): the deck as a dict."},
    {"rk5_run_file", vlx_probe_rk5_run_file, METH_O, "rk5_run_file(path): the converter run of a deck file."},
    {"rk5_lex", vlx_probe_rk5_lex, METH_O, "rk5_lex(text): [(debug, value, blank_before)]."},
    {"rk5_eval", vlx_probe_rk5_eval, METH_VARARGS, "rk5_eval(text[, scalars]): one expression."},
    {"rk5_condition", vlx_probe_rk5_condition, METH_VARARGS, "rk5_condition(text[, scalars]): one condition."},
    {"rk5_list", vlx_probe_rk5_list, METH_VARARGS, "rk5_list(text[, variables]): one numeric list."},
    {"rk5_par", vlx_probe_rk5_par, METH_O, "rk5_par(text): (option, lmax) of a settings text."},
    {"rk5_par_from_dir", vlx_probe_rk5_par_from_dir, METH_O, "rk5_par_from_dir(dir): the settings found from dir."},
    {"rk5_py_float", vlx_probe_rk5_py_float, METH_O, "rk5_py_float(x): the script text of one number."},
    {"rk5_py_texts", vlx_probe_rk5_py_texts, METH_O, "rk5_py_texts(text): (literal body, quoted name, comment text)."},
    {"rk5_text_script", vlx_probe_rk5_text_script, METH_VARARGS,
     "rk5_text_script(title, notes, names): the script of a deck holding only these texts."},
    {"rk5_views_script", vlx_probe_rk5_views_script, METH_VARARGS,
     "rk5_views_script(title, listing): the script of a deck with one case, an ENV and a SORTIE of that title, and "
     "that listing."},
    {"rk5_staged_script", vlx_probe_rk5_staged_script, METH_VARARGS,
     "rk5_staged_script(name, label): the script of a deck with phasing, tendons and fire."},
    {"option_defaults", vlx_probe_option_defaults, METH_NOARGS,
     "option_defaults(): {qualname: {argument: default}} read from default-constructed options structs."},
    {"model_text", probe_model_text, METH_O,
     "model_text(model)\n--\n\nThe printed form of the record held by a Model object (test use only)."},
    {nullptr, nullptr, 0, nullptr},
};

// The size of -1 says that the module keeps its state in globals and does not support being set up
// again in a sub-interpreter.
PyModuleDef probe_module = {PyModuleDef_HEAD_INIT, "_vlx_probe", "Test-only probe of vantelorix model records.", -1,
                            probe_methods, nullptr, nullptr, nullptr, nullptr};

}  // namespace

// Python looks for PyInit_ followed by the module name; as the name _vlx_probe starts with an
// underscore, two of them meet here. A null from PyModule_Create makes the import fail with the
// error it set.
PyMODINIT_FUNC PyInit__vlx_probe(void) { return PyModule_Create(&probe_module); }
