// The mean wind from Python: profiles, turbulence intensities, aerodynamic
// sections, the wind field, the wind frame of one bar and
// Model.wind_loadcase.  Every wind error is raised as ValueError with its own
// text, without prefix.
#pragma once
#include <string_view>

#include "analysis/wind/wind_field.hpp"
#include "py/binding/args.hpp"
#include "py/model/model.hpp"

struct PyMethodDef;

namespace vantelorix {

struct PyWindProfile {
  vlx_analysis::wind::WindProfile profile;
  static PyTypeObject* py_type();
};
struct PyTurbulence {
  vlx_analysis::wind::Turbulence model;
  static PyTypeObject* py_type();
};
struct PyAeroSection {
  vlx_analysis::wind::AeroSection section;
  static PyTypeObject* py_type();
};
struct PyWindField {
  vlx_analysis::wind::WindField field;
  static PyTypeObject* py_type();
};

[[noreturn]] void wind_err(const vlx_analysis::wind::WindError& e);
// v itself, or a ValueError "{what} must be finite (got {v})".
double finite_arg(std::string_view what, double v);

PyMethodDef* wind_profile_log_def();
PyMethodDef* wind_profile_power_def();
PyMethodDef* wind_profile_en1991_def();
PyMethodDef* turbulence_constant_def();
PyMethodDef* turbulence_en1991_def();
PyMethodDef* aero_section_constant_def();
PyMethodDef* aero_section_table_def();
PyMethodDef* wind_frame_def();

// Model.wind_loadcase($self, field, name=None)
PyObject* model_wind_loadcase(ModelObj& self, vlx_py::Args& a);

}  // namespace vantelorix
