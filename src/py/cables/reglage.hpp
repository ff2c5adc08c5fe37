// `ReglageResults` and Model.solve_reglage.
#pragma once
#include "analysis/reglage/reglage_types.hpp"
#include "py/model/model.hpp"

namespace vantelorix {

struct PyReglageResults {
  vlx_analysis::reglage::ReglageResults value;
  static PyTypeObject* py_type();
};

PyObject* model_solve_reglage(const PyModel& self, vlx_py::Args& a);

}  // namespace vantelorix
