// `ResuTable`: read-only views of the table record and its text.
#include "py/resu_table.hpp"

#include "py/binding/class_builder.hpp"

namespace vantelorix {

using namespace vlx_py;
namespace out = vlx_analysis::output;

namespace {

// Presents a solved table to Python as a read-only object. Each accessor takes the object's read
// guard, converts the part it needs into Python values and releases the guard on return. `str()`
// goes through the same function as `render()`, so the two texts agree. The type is described
// once, on the first request, from the method table and the string slot.
constexpr const char* kDoc =
    "A RESU / LISTER presentation table (`vantelorix.ResuTable`) \xe2\x80\x94 see `Results.table` / "
    "`Results.contrg_table`.\n"
    "Lossless view over the solved results; `render()` is byte-identical on a re-run.";

using TableObj = Obj<PyResuTable>;

PyObject* table_keyword(TableObj& self) {
  auto g = self.read();
  return py_str(out::keyword_word(self.value.table.keyword));
}

PyObject* table_columns(TableObj& self) {
  auto g = self.read();
  return py_list(self.value.table.columns, [](const std::string& c) { return py_str(c); });
}

// Rows keep the stored order; nothing is sorted here. A row for entity "12" with values 1.5 and
// 2.0 becomes `("12", [1.5, 2.0])`.
PyObject* table_rows(TableObj& self) {
  auto g = self.read();
  return py_list(self.value.table.rows,
                 [](const out::ResuRow& r) { return py_tuple(py_str(r.entity), py_f64_list(r.values)); });
}

PyObject* table_render(TableObj& self) {
  auto g = self.read();
  return py_str(self.value.table.render());
}

// The interpreter calls this slot directly, so `guarded` must stop C++ exceptions from crossing
// its C frames; the null result reports the failure.
PyObject* table_str(PyObject* self) {
  return guarded<PyObject*>([&] { return table_render(*as_obj<PyResuTable>(self)); }, nullptr);
}

PyMethodDef table_methods[] = {
    method_noargs<"keyword($self)\n--\n\n"
                  "The RESU keyword this table presents (`\"DEPLA\"`/`\"CONTR\"`/`\"CONTRG\"`/`\"PRESS\"`).",
                  table_keyword>(),
    method_noargs<"columns($self)\n--\n\nThe column labels (component / DOF / fibre headers), in fixed order.",
                  table_columns>(),
    method_noargs<"rows($self)\n--\n\nThe rows as `(entity, [values...])` pairs, in canonical ascending-id order.",
                  table_rows>(),
    method_noargs<"render($self)\n--\n\n"
                  "The byte-stable plain-text render of the table (title + header + one row per entity).",
                  table_render>(),
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

// The statics are initialised on the first call and reused, so later calls describe the same
// class.
PyTypeObject* PyResuTable::py_type() {
  static ClassSlot slot;
  static ClassSpec spec = [] {
    ClassSpec s = class_spec<PyResuTable>("builtins.ResuTable", kDoc);
    s.methods = table_methods;
    s.str = table_str;
    return s;
  }();
  return slot.get(spec);
}

}  // namespace vantelorix
