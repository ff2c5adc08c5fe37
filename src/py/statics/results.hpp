// The Python `Results` (PyResults): one StaticResults owned for the object's
// whole life, read by the point queries.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/statics/static_results.hpp"
#include "model/model.hpp"
#include "py/binding/args.hpp"

namespace vantelorix {

struct PyResults {
  vlx_analysis::statics::StaticResults results;
  // The mesh digest (vlx_model::mesh_digest) of the model the results were
  // solved on, when the maker knew it (Model.solve, solve_yaml, the phased,
  // staged and creep runs, the second-order, uplift, plastic-soil and
  // cable-static solves, the states of form finding, UELM, reglage and
  // camber, and what is combined from their results).
  std::optional<uint64_t> mesh_digest;
  // The label of each case (an etat label, "final", "min", "max", ...) when
  // its maker knew one: one text per case, empty for none, or no text at
  // all.  The writers name the case's fields and stored records by it.
  std::vector<std::string> labels = {};

  static PyTypeObject* py_type();

  // The position of bar `bar` in case `case_index`; raises ValueError "case
  // {} out of range" or "no bar {} in results".
  static size_t bar_position(const vlx_analysis::statics::StaticResults& results, int64_t bar, uint64_t case_index);
};

// A value `what` read at xi along bar `bar` (position bf of case c) that
// leaves the range of numbers while the case holds only finite values for
// the bar raises ValueError naming it: the reading overflowed.
void check_bar_read(const vlx_analysis::statics::CaseResult& c, size_t bf, int64_t bar, std::string_view what,
                    double xi, double value);

// The `results` argument of the Model methods that read a Results object:
// argument i borrowed for reading until the call returns.
vlx_py::Borrowed<PyResults> extract_results_argument(const vlx_py::Args& a, size_t i);

// The `results` argument of a method that writes them out with `model`'s
// nodes and bars: refused with ValueError "{what}: the results do not belong
// to this model (...)" when their node or bar ids are not the model's, or
// when they were solved on other node coordinates or bar ends.
vlx_py::Borrowed<PyResults> extract_results_of(const vlx_model::Model& model, const vlx_py::Args& a, size_t i,
                                               std::string_view what);

}  // namespace vantelorix
