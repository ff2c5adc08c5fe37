// `ReglageResults` and Model.solve_reglage.
#pragma once
#include <cstdint>

#include "analysis/reglage/reglage_types.hpp"
#include "py/model/model.hpp"

namespace vantelorix {

struct PyReglageResults {
  vlx_analysis::reglage::ReglageResults value;
  // The mesh digest of the model solved (handed to the Results of its state).
  uint64_t mesh_digest = 0;
  static PyTypeObject* py_type();
};

PyObject* model_solve_reglage(const PyModel& self, vlx_py::Args& a);

}  // namespace vantelorix
