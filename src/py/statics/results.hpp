// The Python `Results` (PyResults): one StaticResults owned for the object's
// whole life, read by the point queries.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "analysis/statics/static_results.hpp"
#include "py/binding/args.hpp"

namespace vantelorix {

struct PyResults {
  vlx_analysis::StaticResults results;

  static PyTypeObject* py_type();

  // The position of bar `bar` in case `case_index`; raises ValueError "case
  // {} out of range" or "no bar {} in results".
  static size_t bar_position(const vlx_analysis::StaticResults& results, int64_t bar, uint64_t case_index);
};

// The `results` argument of the Model methods that read a Results object:
// argument i borrowed for reading until the call returns.
vlx_py::Borrowed<PyResults> extract_results_argument(const vlx_py::Args& a, size_t i);

}  // namespace vantelorix
