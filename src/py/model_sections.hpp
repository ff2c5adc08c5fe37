// Model methods that add cross-sections, warping constants and materials.
#pragma once
#include "py/model.hpp"

namespace vantelorix {

PyObject* model_add_material(ModelObj& self, vlx_py::Args& a);
PyObject* model_add_section(ModelObj& self, vlx_py::Args& a);
PyObject* model_add_section_var_lin(ModelObj& self, vlx_py::Args& a);
PyObject* model_add_section_var_para(ModelObj& self, vlx_py::Args& a);
PyObject* model_add_warping_section(ModelObj& self, vlx_py::Args& a);

}  // namespace vantelorix
