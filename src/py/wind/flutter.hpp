// Flutter from Python: `AeroDerivatives`, `FlutterSweep`, `FlutterResult`
// and Model.flutter_speed.  Wind errors are raised as ValueError with their
// own text.
#pragma once
#include "analysis/wind/flutter.hpp"
#include "py/binding/args.hpp"
#include "py/model/model.hpp"

namespace vantelorix {

struct PyAeroDerivatives {
  vlx_analysis::wind::AeroDerivatives derivs;
  static PyTypeObject* py_type();
};
struct PyFlutterSweep {
  vlx_analysis::wind::FlutterSweep sweep;
  static PyTypeObject* py_type();
};
struct PyFlutterResult {
  vlx_analysis::wind::FlutterResult result;
  static PyTypeObject* py_type();
};

// Model.flutter_speed($self, modes, aero, derivs, zeta, sweep)
PyObject* model_flutter_speed(const PyModel& self, vlx_py::Args& a);

}  // namespace vantelorix
