// Model.write_vtu, Model.vtu_string and Model.write_xdmf: the bar mesh with
// the displacements of every case and the first case's end forces.
#pragma once
#include "py/binding/args.hpp"
#include "py/model/model.hpp"

namespace vantelorix {

PyObject* model_write_vtu(const PyModel& self, vlx_py::Args& a);
PyObject* model_vtu_string(const PyModel& self, vlx_py::Args& a);
PyObject* model_write_xdmf(const PyModel& self, vlx_py::Args& a);

}  // namespace vantelorix
