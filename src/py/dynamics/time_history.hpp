// The time-domain methods of `Model` (direct integration, excitation
// builders, bar forces along a history, the HSLM sweep), the module function
// `envelope_time_history` and `ModalResult.time_history_modal`, with the one
// parser of integration-scheme names they share.
#pragma once
#include "py/binding/args.hpp"
#include "py/model/model.hpp"

struct PyMethodDef;

namespace vantelorix {

struct PyModalResult;

PyObject* model_time_history(const PyModel& self, vlx_py::Args& a);
PyObject* model_moving_convoy_force(const PyModel& self, vlx_py::Args& a);
PyObject* model_hslm_resonance_sweep(const PyModel& self, vlx_py::Args& a);
PyObject* model_bar_force_history(const PyModel& self, vlx_py::Args& a);
PyObject* model_seismic_force(const PyModel& self, vlx_py::Args& a);
PyObject* model_free_to_full(const PyModel& self, vlx_py::Args& a);
PyObject* model_harmonic_force(const PyModel& self, vlx_py::Args& a);
PyObject* modal_result_time_history_modal(const PyModalResult& self, vlx_py::Args& a);

PyMethodDef* envelope_time_history_def();

}  // namespace vantelorix
