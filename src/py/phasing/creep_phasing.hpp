// Model.solve_creep_phasing and Model.solve_creep_phasing_auto: one load case
// held while the concrete creeps and shrinks over dates, one case per date.
#pragma once
#include "py/binding/args.hpp"
#include "py/model/model.hpp"

namespace vantelorix {

PyObject* model_solve_creep_phasing(const PyModel& self, vlx_py::Args& a);
PyObject* model_solve_creep_phasing_auto(const PyModel& self, vlx_py::Args& a);

}  // namespace vantelorix
