// The cable-aware phasing entry points of Model (solve_phasage_cables,
// resume_phasage_cables) and the `CablePhaseState` they report.
#pragma once
#include "analysis/phasing/cable_phase_state.hpp"
#include "py/binding/args.hpp"
#include "py/model/model.hpp"

namespace vantelorix {

struct PyCablePhaseState {
  vlx_analysis::phasing::CablePhaseState state;
  static PyTypeObject* py_type();
};

PyObject* model_solve_phasage_cables(const PyModel& self, vlx_py::Args& a);
PyObject* model_resume_phasage_cables(const PyModel& self, vlx_py::Args& a);

}  // namespace vantelorix
