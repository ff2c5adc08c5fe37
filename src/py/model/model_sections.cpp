// Section, warping and material builders of the Python Model.  Values are
// stored as given: the model check run by every analysis judges them, so a
// script can build first and learn of every fault in one place.  Ids are
// drawn only once every argument has converted, so a failed call uses none.
#include "py/model/model_sections.hpp"

#include <map>
#include <optional>
#include <string>

#include "py/binding/error.hpp"
#include "py/binding/options.hpp"
#include "py/model/model_options.hpp"
#include "model/printed.hpp"
#include "py/model/parsers.hpp"
#include "text/format.hpp"

namespace vantelorix {

using namespace vlx_model;
using vlx_py::Args;

namespace {

using Station = std::map<std::string, double>;
using OptName = std::optional<std::string>;

Id append_section(PyModel& m, OptName name, SectionKind kind) {
  Section s;
  s.id = m.next_section++;
  s.name = std::move(name);
  s.kind = std::move(kind);
  m.model.sections.push_back(std::move(s));
  return m.model.sections.back().id;
}

// The VAR LIN axis of argument i.  The record holds one byte, which carries
// U+0000..U+00FF faithfully (printed forms read it back as that code point);
// a character beyond cannot be held, and stored as a stray byte it would be
// reported later as a different letter, so it is refused here.
char axis_letter(const Args& a, size_t i) {
  a.get<char>(i);  // type and length checks with the argument's note
  Py_UCS4 cp = PyUnicode_ReadChar(a.raw(i), 0);
  if (cp == static_cast<Py_UCS4>(-1)) throw vlx_py::PyErrSet{};
  if (cp > 0xff) {
    try {
      vlx_py::raise_value_error(vlx_text::format("section VAR LIN axis {} (must be 'y' or 'z')",
                                                 printed_char(static_cast<char32_t>(cp))));
    } catch (const vlx_py::PyErrSet&) {
      vlx_py::add_processing_note(a.name(i));
      throw;
    }
  }
  return static_cast<char>(static_cast<unsigned char>(cp));
}

}  // namespace

PyObject* model_add_material(PyModel& self, Args& a) {
  Material mat;
  mat.e = a.get<double>(0);
  apply_given(a, mat, model_options::material);
  PyModel& m = self;
  mat.id = m.next_material++;
  m.model.materials.push_back(std::move(mat));
  return vlx_py::py_i64(m.model.materials.back().id);
}

PyObject* model_add_section(PyModel& self, Args& a) {
  Props p = options_from(a, model_options::section);
  OptName name = a.get<OptName>(11);
  return vlx_py::py_i64(append_section(self, std::move(name), SectionConstant{p}));
}

PyObject* model_add_section_var_lin(PyModel& self, Args& a) {
  Station origin = a.get<Station>(0);
  Station extremity = a.get<Station>(1);
  char axis = axis_letter(a, 2);
  OptName name = a.get<OptName>(3);
  SectionVarLin k;
  k.or_ = props_from_map(origin);
  k.ex = props_from_map(extremity);
  k.axis = axis;
  return vlx_py::py_i64(append_section(self, std::move(name), k));
}

PyObject* model_add_section_var_para(PyModel& self, Args& a) {
  Station origin = a.get<Station>(0);
  Station mid = a.get<Station>(1);
  Station extremity = a.get<Station>(2);
  OptName name = a.get<OptName>(3);
  SectionVarPara k;
  k.or_ = props_from_map(origin);
  k.mi = props_from_map(mid);
  k.ex = props_from_map(extremity);
  return vlx_py::py_i64(append_section(self, std::move(name), k));
}

PyObject* model_add_warping_section(PyModel& self, Args& a) {
  WarpingSection w;
  w.section = a.get<int64_t>(0);
  w.iw = a.get<double>(1);
  apply_given(a, w, model_options::warping_section);
  self.model.warping_sections.push_back(w);
  return vlx_py::py_none();
}

}  // namespace vantelorix
