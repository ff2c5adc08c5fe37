// The Python `InfluenceLine` (PyInfluenceLine): one influence-line record,
// moved in by the method that computed it and never changed afterwards.
#pragma once
#include <Python.h>

#include "analysis/influence_line.hpp"

namespace vantelorix {

struct PyInfluenceLine {
  vlx_analysis::InfluenceLine line;

  static PyTypeObject* py_type();
};

// A new InfluenceLine object owning `line`: the one way every influence
// method hands its line to Python.
PyObject* wrap_influence_line(vlx_analysis::InfluenceLine&& line);

}  // namespace vantelorix
