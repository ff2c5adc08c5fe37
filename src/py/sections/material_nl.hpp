// Fibre bars and the material-nonlinear static solve from Python: the Model
// methods add_fiber_bar, add_fiber_hinge and solve_material_nl, and the
// MaterialNlResults class that owns one converged state.
#pragma once
#include "fiber/matnl.hpp"
#include "py/model/model.hpp"

namespace vantelorix {

struct PyMaterialNlResults {
  vlx_fiber::matnl::MaterialNlResults results;

  static PyTypeObject* py_type();
};

PyObject* model_add_fiber_bar(PyModel& self, vlx_py::Args& a);
PyObject* model_add_fiber_hinge(PyModel& self, vlx_py::Args& a);
PyObject* model_solve_material_nl(const PyModel& self, vlx_py::Args& a);

}  // namespace vantelorix
