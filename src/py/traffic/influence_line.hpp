// The Python `InfluenceLine` (PyInfluenceLine): one influence-line record,
// moved in by the method that computed it and never changed afterwards.
#pragma once
#include <Python.h>

#include "analysis/statics/influence_line.hpp"

namespace vantelorix {

struct PyInfluenceLine {
  vlx_analysis::statics::InfluenceLine line;

  static PyTypeObject* py_type();
};

// A new InfluenceLine object owning `line`: the one way every influence
// method hands its line to Python.
PyObject* wrap_influence_line(vlx_analysis::statics::InfluenceLine&& line);

// The line as a function of its abscissa, or the ValueError naming where
// its load nodes turn back on their path (or the first decreasing pair of
// abscissae).
const vlx_analysis::statics::InfluenceLine& ordered_line(const PyInfluenceLine& self);
// (max, min) of a single point load p: p times the largest and smallest
// ordinate (NaN skipped), swapped for p < 0 or NaN; (0, 0) on an empty line.
PyObject* point_load_pair(const vlx_analysis::statics::InfluenceLine& line, double p);

}  // namespace vantelorix
