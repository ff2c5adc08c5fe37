// `ModalResult` and the modal-analysis methods of `Model`.
#pragma once
#include "analysis/dynamics/modal.hpp"
#include "py/binding/args.hpp"
#include "py/model/model.hpp"

namespace vantelorix {

struct PyModalResult {
  vlx_analysis::dynamics::ModalResult result;
  static PyTypeObject* py_type();
};

PyObject* model_modal_frequencies(const PyModel& self);
PyObject* model_modal_analysis(const PyModel& self, vlx_py::Args& a);
PyObject* model_modal_analysis_full(const PyModel& self, vlx_py::Args& a);
PyObject* model_modal_frequencies_on_state(const PyModel& self, vlx_py::Args& a);
PyObject* model_modal_analysis_on_state(const PyModel& self, vlx_py::Args& a);

// The direction argument i (non-negative int); 6 or more raises
// "direction {} must be a global DOF in 0..5".
size_t direction_argument(const vlx_py::Args& a, size_t i);

}  // namespace vantelorix
