// The `SecondOrderResults` class and Model.solve_second_order.
#pragma once
#include <cstdint>

#include "analysis/second_order/solve_second_order.hpp"
#include "py/model/model.hpp"

namespace vantelorix {

struct PySecondOrderResults {
  vlx_analysis::second_order::SecondOrderResults value;
  // The mesh digest of the model solved (handed to the Results it gives).
  uint64_t mesh_digest = 0;
  static PyTypeObject* py_type();
};

PyObject* model_solve_second_order(const PyModel& self, vlx_py::Args& a);

}  // namespace vantelorix
