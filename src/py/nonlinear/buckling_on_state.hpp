// Model.buckling_on_state and Model.buckling_modes_on_state: buckling about a
// saved tangent under the additional loads of a PhaseLoads list.
#pragma once
#include "py/model/model.hpp"

namespace vantelorix {

PyObject* model_buckling_on_state(const PyModel& self, vlx_py::Args& a);
PyObject* model_buckling_modes_on_state(const PyModel& self, vlx_py::Args& a);

}  // namespace vantelorix
