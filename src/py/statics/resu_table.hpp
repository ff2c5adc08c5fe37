// The Python `ResuTable` class: an immutable RESU / LISTER table made by
// `Results.table` and `Results.contrg_table` (whose bodies live in
// results_tables.hpp).
#pragma once
#include "analysis/resu/resu_table.hpp"
#include "py/binding/args.hpp"

namespace vantelorix {

struct PyResuTable {
  vlx_analysis::resu::ResuTable table;
  static PyTypeObject* py_type();
};

}  // namespace vantelorix
