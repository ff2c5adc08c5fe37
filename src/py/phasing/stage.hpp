// The Python `Stage` (PyStage): one construction stage of the stage-by-stage
// driver (bars and supports switched on and off, the stage's loads), and
// Model.solve_staged_construction, which runs a list of them.
#pragma once

#include "analysis/phasing/staged_construction.hpp"
#include "py/binding/args.hpp"
#include "py/model/model.hpp"

namespace vantelorix {

struct PyStage {
  vlx_analysis::phasing::Stage stage;

  static PyTypeObject* py_type();
};

PyObject* model_solve_staged_construction(const PyModel& self, vlx_py::Args& a);

}  // namespace vantelorix
