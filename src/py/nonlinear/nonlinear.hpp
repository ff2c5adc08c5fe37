// Co-rotational nonlinear statics from Python: Model.solve_nonlinear and the
// NonlinearResults class that holds its converged state.
#pragma once
#include "analysis/corot/solve_nonlinear.hpp"
#include "py/model/model.hpp"

namespace vantelorix {

struct PyNonlinearResults {
  vlx_analysis::corot::NonlinearResults results;

  static PyTypeObject* py_type();
};

PyObject* model_solve_nonlinear(const PyModel& self, vlx_py::Args& a);

}  // namespace vantelorix
