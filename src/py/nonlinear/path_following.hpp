// Arc-length paths and the ruin load from Python: Model.arc_length_trace
// with its ArcTrace, Model.ruin_load with its RuinLoad.
#pragma once
#include "analysis/arc_length/arc_length_trace.hpp"
#include "analysis/arc_length/ruin_load.hpp"
#include "py/model/model.hpp"

namespace vantelorix {

struct PyArcTrace {
  vlx_analysis::arc_length::ArcTrace trace;

  static PyTypeObject* py_type();
};

struct PyRuinLoad {
  vlx_analysis::arc_length::RuinLoad ruin;

  static PyTypeObject* py_type();
};

PyObject* model_arc_length_trace(const PyModel& self, vlx_py::Args& a);
PyObject* model_ruin_load(const PyModel& self, vlx_py::Args& a);

}  // namespace vantelorix
