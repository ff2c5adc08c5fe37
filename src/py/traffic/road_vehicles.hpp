// The Python `Vehicle` and `Convoy`: road vehicles composed from their
// wheels and convoys of vehicle copies at longitudinal offsets, lowered to a
// point-axle pattern; and `Remanence`, a fraction of a prior effect carried
// into an envelope.
#pragma once
#include <Python.h>

#include "analysis/traffic/vehicles.hpp"

namespace vantelorix {

struct PyVehicle {
  vlx_analysis::traffic::Vehicle v;
  static PyTypeObject* py_type();
};

struct PyConvoy {
  vlx_analysis::traffic::Convoy c;
  static PyTypeObject* py_type();
};

struct PyRemanence {
  double carried_max = 0.0;
  double carried_min = 0.0;
  static PyTypeObject* py_type();
};

}  // namespace vantelorix
