// Model methods that add elastic and unilateral supports, nonlinear soil
// springs and caps, per-zone Winkler beds and catenary cable elements, and
// the conversion of a cable-kernel failure into a Python exception.
#pragma once
#include "cable/cable_error.hpp"
#include "py/model/model.hpp"

namespace vantelorix {

PyObject* model_bar_soil_zones(PyModel& self, vlx_py::Args& a);
PyObject* model_add_cable_element(PyModel& self, vlx_py::Args& a);
PyObject* model_elastic_support(PyModel& self, vlx_py::Args& a);
PyObject* model_elastic_full_support(PyModel& self, vlx_py::Args& a);
PyObject* model_unilateral_support(PyModel& self, vlx_py::Args& a);
PyObject* model_soil_spring(PyModel& self, vlx_py::Args& a);
PyObject* model_bar_soil_plastic(PyModel& self, vlx_py::Args& a);

// Raises ValueError with the cable error's own text, without prefix (the
// cable functions of the module report kernel failures through it).
[[noreturn]] void cable_err(const vlx_cable::CableError& e);

}  // namespace vantelorix
