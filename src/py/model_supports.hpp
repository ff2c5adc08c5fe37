// Model methods that add elastic and unilateral supports, nonlinear soil
// springs and caps, per-zone Winkler beds and catenary cable elements.
#pragma once
#include "py/model.hpp"

namespace vantelorix {

PyObject* model_bar_soil_zones(ModelObj& self, vlx_py::Args& a);
PyObject* model_add_cable_element(ModelObj& self, vlx_py::Args& a);
PyObject* model_elastic_support(ModelObj& self, vlx_py::Args& a);
PyObject* model_elastic_full_support(ModelObj& self, vlx_py::Args& a);
PyObject* model_unilateral_support(ModelObj& self, vlx_py::Args& a);
PyObject* model_soil_spring(ModelObj& self, vlx_py::Args& a);
PyObject* model_bar_soil_plastic(ModelObj& self, vlx_py::Args& a);

}  // namespace vantelorix
