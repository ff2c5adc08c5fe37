// `Results.table` and `Results.contrg_table`: the RESU / LISTER tables of a
// static result, returned as `ResuTable` objects.
#pragma once
#include <string_view>

#include "analysis/resu/resu_extract.hpp"
#include "py/binding/args.hpp"
#include "py/statics/results.hpp"

namespace vantelorix {

// "o", "or", "origin" / "e", "ex", "extremity" (ASCII case-insensitive, no
// trimming); raises ValueError "end must be 'origin' or 'extremity' (got '{}')".
vlx_analysis::resu::BarEnd parse_end(std::string_view text);

// Results.table($self, family, case=0, end="origin", nodes=None, bars=None)
PyObject* results_table(const PyResults& self, vlx_py::Args& a);
// Results.contrg_table($self, fibres, props_by_bar, case=0, end="origin")
PyObject* results_contrg_table(const PyResults& self, vlx_py::Args& a);

}  // namespace vantelorix
