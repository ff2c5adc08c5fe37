// Model methods of saved tangents: the model fingerprint and the tangent of
// a solved static case.
#pragma once
#include "py/model/model.hpp"

namespace vantelorix {

PyObject* model_model_fingerprint(const PyModel& self);
PyObject* model_tangent_of_case(const PyModel& self, vlx_py::Args& a);

}  // namespace vantelorix
