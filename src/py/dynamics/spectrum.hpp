// `Spectrum`, the response-spectrum methods of `ModalResult` and the modal
// and directional combination functions.
#pragma once
#include "analysis/dynamics/spectrum.hpp"
#include "py/binding/args.hpp"

struct PyMethodDef;

namespace vantelorix {

struct PyModalResult;

struct PySpectrum {
  vlx_analysis::dynamics::Spectrum spectrum;
  static PyTypeObject* py_type();
};

PyObject* modal_result_response_spectrum(const PyModalResult& self, vlx_py::Args& a);
PyObject* modal_result_response_spectrum_modal_damping(const PyModalResult& self, vlx_py::Args& a);

PyMethodDef* srss_def();
PyMethodDef* cqc_def();
PyMethodDef* combine_ten_percent_def();
PyMethodDef* combine_double_sum_def();
PyMethodDef* combine_directional_srss_def();
PyMethodDef* combine_directional_30pct_def();

}  // namespace vantelorix
