// Model.solve: the linear static analysis of the held model.
#pragma once
#include "py/model/model.hpp"

namespace vantelorix {

// Model.solve($self): a new Results, or ValueError "analysis failed: {}".
PyObject* model_solve(const PyModel& self);

}  // namespace vantelorix
