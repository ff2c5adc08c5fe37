// Model methods that add cross-sections, warping constants and materials.
#pragma once
#include "py/model/model.hpp"

namespace vantelorix {

PyObject* model_add_material(PyModel& self, vlx_py::Args& a);
PyObject* model_add_section(PyModel& self, vlx_py::Args& a);
PyObject* model_add_section_var_lin(PyModel& self, vlx_py::Args& a);
PyObject* model_add_section_var_para(PyModel& self, vlx_py::Args& a);
PyObject* model_add_warping_section(PyModel& self, vlx_py::Args& a);

}  // namespace vantelorix
