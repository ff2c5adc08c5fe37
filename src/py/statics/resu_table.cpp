// `ResuTable`: read-only views of the table record and its text.
#include "py/statics/resu_table.hpp"

#include "py/binding/class_builder.hpp"

namespace vantelorix {

using namespace vlx_py;
namespace resu = vlx_analysis::resu;

namespace {

// Presents one owned table record to Python: its keyword, column labels and rows are converted
// into new Python objects, and its text is rendered on request. The methods take the record as
// const, so a table does not change once it is made. No constructor is registered here; tables
// come from the `Results` methods.
constexpr const char* kDoc =
    "A RESU / LISTER presentation table (`vantelorix.ResuTable`) \xe2\x80\x94 see `Results.table` / "
    "`Results.contrg_table`.\n"
    "Lossless view over the solved results; `render()` is byte-identical on a re-run.";

using TableObj = Obj<PyResuTable>;

PyObject* table_keyword(const PyResuTable& self) {
  return py_str(resu::keyword_word(self.table.keyword));
}

PyObject* table_columns(const PyResuTable& self) {
  return py_list(self.table.columns, [](const std::string& c) { return py_str(c); });
}

// Builds a new list on each call, so a script that sorts or edits the returned rows leaves the
// table and its render untouched.
PyObject* table_rows(const PyResuTable& self) {
  return py_list(self.table.rows,
                 [](const resu::ResuRow& r) { return py_tuple(py_str(r.entity), py_f64_list(r.values)); });
}

PyObject* table_render(const PyResuTable& self) {
  return py_str(self.table.render());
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

// The `str` slot goes through `table_render`, so `print(table)` shows the same text that
// `render()` returns.
PyTypeObject* PyResuTable::py_type() {
  return class_object<PyResuTable>({.name = "builtins.ResuTable",
                                    .doc = kDoc, .methods = table_methods, .str = text_slot<PyResuTable, table_render>});
}

}  // namespace vantelorix
