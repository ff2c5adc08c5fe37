// Nonlinear supports from Python: the SupportYieldCap input class and the
// eight Model methods of the uplift, plastic-uplift and plastic-soil drivers.
#pragma once
#include "analysis/nonlinear_supports/uplift_plastic.hpp"
#include "py/model/model.hpp"

namespace vantelorix {

struct PySupportYieldCap {
  vlx_analysis::nonlinear_supports::SupportYieldCap cap;

  static PyTypeObject* py_type();
};

PyObject* model_solve_uplift(ModelObj& self);
PyObject* model_solve_uplift_capped(ModelObj& self, vlx_py::Args& a);
PyObject* model_solve_uplift_plastic(ModelObj& self, vlx_py::Args& a);
PyObject* model_solve_uplift_plastic_capped(ModelObj& self, vlx_py::Args& a);
PyObject* model_solve_plastic_soil(ModelObj& self);
PyObject* model_solve_plastic_soil_capped(ModelObj& self, vlx_py::Args& a);
PyObject* model_solve_plastic_soil_bars(ModelObj& self);
PyObject* model_solve_plastic_soil_bars_capped(ModelObj& self, vlx_py::Args& a);

}  // namespace vantelorix
