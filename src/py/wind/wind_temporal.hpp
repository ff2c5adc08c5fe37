// Temporal wind from Python: `TemporalWindOptions`, `WindTimeResult` and
// Model.temporal_wind.  Wind errors are raised as ValueError with their own
// text.
#pragma once
#include <string>

#include "analysis/wind/temporal.hpp"
#include "py/binding/args.hpp"
#include "py/model/model.hpp"

namespace vantelorix {

struct PyTemporalWindOptions {
  vlx_analysis::wind::TemporalWindOptions opts;
  static PyTypeObject* py_type();
};
struct PyWindTimeResult {
  vlx_analysis::wind::WindTimeResult result;
  static PyTypeObject* py_type();
};

// "average", "average_acceleration", "linear", "linear_acceleration" or
// "hht:<alpha>" in any letter case; ValueError otherwise.
vlx_analysis::dynamics::NewmarkScheme parse_integrator(const std::string& text);

// Model.temporal_wind($self, field, aero, seed, dt, n_steps, opts)
PyObject* model_temporal_wind(const PyModel& self, vlx_py::Args& a);

}  // namespace vantelorix
