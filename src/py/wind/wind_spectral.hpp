// The spectral wind from Python: `FrequencyGrid`, `WindPoint`,
// `TurbulenceField`, `BuffetingStation` and the six spectral functions,
// with the spectrum-name parser and the nested-list form of matrices that
// the synthesis bindings share.
#pragma once
#include <string>

#include "analysis/wind/spectra.hpp"
#include "py/binding/args.hpp"

struct PyMethodDef;

namespace vantelorix {

struct PyFrequencyGrid {
  vlx_analysis::wind::FrequencyGrid grid;
  static PyTypeObject* py_type();
};
struct PyWindPoint {
  vlx_analysis::wind::WindPoint point;
  static PyTypeObject* py_type();
};
struct PyTurbulenceField {
  vlx_analysis::wind::TurbulenceField field;
  static PyTypeObject* py_type();
};
struct PyBuffetingStation {
  vlx_analysis::wind::BuffetingStation station;
  static PyTypeObject* py_type();
};

// ASCII letters lower-cased, blanks, '-' and '_' removed; "kaimal" or
// "vonkarman", else ValueError.
vlx_analysis::wind::TurbulenceSpectrum parse_spectrum(const std::string& text);
// Row i is the list of matrix[i][j].
PyObject* mat_to_rows(const vlx_analysis::wind::Dense& m);
// Argument i as a sequence (not a str) of WindPoint objects, records copied.
std::vector<vlx_analysis::wind::WindPoint> wind_points_arg(vlx_py::Args& a, size_t i);

PyMethodDef* auto_spectrum_def();
PyMethodDef* davenport_coherence_def();
PyMethodDef* cross_spectral_velocity_def();
PyMethodDef* buffeting_force_map_def();
PyMethodDef* force_cross_psd_def();
PyMethodDef* buffeting_force_psd_def();

}  // namespace vantelorix
