// The stability surface: the `BucklingMode` and `LtbResult` classes, the
// Model methods of linear buckling, the critical-multiplier bisection and
// lateral-torsional buckling, and the module function
// `ltb_critical_uniform_moment`.
#pragma once
#include "analysis/stability/buckling.hpp"
#include "analysis/stability/ltb.hpp"
#include "py/model/model.hpp"

namespace vantelorix {

struct PyBucklingMode {
  vlx_analysis::stability::BucklingMode mode;
  static PyTypeObject* py_type();
};

struct PyLtbResult {
  vlx_analysis::stability::LtbResult result;
  static PyTypeObject* py_type();
};

PyObject* model_buckling_modes(const PyModel& self, vlx_py::Args& a);
PyObject* model_buckling_modes_two_state(const PyModel& self, vlx_py::Args& a);
PyObject* model_buckling_loads(const PyModel& self, vlx_py::Args& a);
PyObject* model_lateral_torsional_buckling(const PyModel& self, vlx_py::Args& a);
PyObject* model_buckling_lambda_bisection(const PyModel& self, vlx_py::Args& a);

PyMethodDef* ltb_critical_uniform_moment_def();

}  // namespace vantelorix
