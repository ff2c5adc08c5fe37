// Spectral buffeting from Python: `WindSpectralResult` and the two Model
// methods.  Wind errors are raised as ValueError with their own text.
#pragma once
#include "analysis/wind/buffeting.hpp"
#include "py/binding/args.hpp"
#include "py/model/model.hpp"

namespace vantelorix {

struct PyWindSpectralResult {
  vlx_analysis::wind::WindSpectralResult result;
  static PyTypeObject* py_type();
};

// Model.spectral_buffeting($self, modes, field, aero, zeta, gust_period=600.0)
PyObject* model_spectral_buffeting(const PyModel& self, vlx_py::Args& a);
// Model.spectral_buffeting_aeroelastic($self, modes, field, aero, zeta, gust_period=600.0, aeroelastic=True)
PyObject* model_spectral_buffeting_aeroelastic(const PyModel& self, vlx_py::Args& a);

}  // namespace vantelorix
