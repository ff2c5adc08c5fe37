// The read-only traffic placement results: GoverningPlacement,
// Lm3Placement, EnLm1Placement and EnLm1Loads, each owning one engine
// record; and the Python forms of lane loads shared by the traffic methods.
#pragma once
#include <Python.h>

#include <vector>

#include "analysis/traffic/en_lanes.hpp"

namespace vantelorix {

struct PyGoverningPlacement {
  vlx_analysis::traffic::GoverningPlacement p;
  static PyTypeObject* py_type();
};
struct PyLm3Placement {
  vlx_analysis::traffic::Lm3Placement p;
  static PyTypeObject* py_type();
};
struct PyEnLm1Placement {
  vlx_analysis::traffic::EnLm1Placement p;
  static PyTypeObject* py_type();
};
struct PyEnLm1Loads {
  vlx_analysis::traffic::EnLm1Loads p;
  static PyTypeObject* py_type();
};

// (max, min) as a 2-tuple of floats.
PyObject* extremes_to_python(const vlx_analysis::Extremes& e);
// (udl, [(offset, load), ...]); the blocks of a lane load are not shown.
PyObject* lane_load_to_python(const vlx_analysis::traffic::LaneLoad& l);
PyObject* lane_loads_to_python(const std::vector<vlx_analysis::traffic::LaneLoad>& l);

}  // namespace vantelorix
