// Nonlinear supports from Python: the SupportYieldCap input class and the
// eight Model methods of the uplift, plastic-uplift and plastic-soil drivers.
#pragma once
#include "analysis/nonlinear_supports/uplift_plastic.hpp"
#include "py/model.hpp"

namespace vantelorix {

struct PySupportYieldCap {
  vlx_analysis::SupportYieldCap cap;

  static PyTypeObject* py_type();
};

PyObject* model_solve_uplift(const PyModel& self);
PyObject* model_solve_uplift_capped(const PyModel& self, vlx_py::Args& a);
PyObject* model_solve_uplift_plastic(const PyModel& self, vlx_py::Args& a);
PyObject* model_solve_uplift_plastic_capped(const PyModel& self, vlx_py::Args& a);
PyObject* model_solve_plastic_soil(const PyModel& self);
PyObject* model_solve_plastic_soil_capped(const PyModel& self, vlx_py::Args& a);
PyObject* model_solve_plastic_soil_bars(const PyModel& self);
PyObject* model_solve_plastic_soil_bars_capped(const PyModel& self, vlx_py::Args& a);

}  // namespace vantelorix
