// The form-finding and camber results (`FormFindingResults`, `UelmResults`,
// `CamberResults`), the Model methods that make them, `uelm_stage1`, and the
// live increment about a saved cable state.
#pragma once
#include <cstdint>

#include "analysis/form_finding/initial_state.hpp"
#include "analysis/form_finding/uelm.hpp"
#include "analysis/suspension/deck_camber.hpp"
#include "py/model/model.hpp"

namespace vantelorix {

struct PyFormFindingResults {
  vlx_analysis::form_finding::FormFindingResults value;
  // The mesh digest of the model solved (handed to the Results of its state).
  uint64_t mesh_digest = 0;
  static PyTypeObject* py_type();
};

struct PyUelmResults {
  vlx_analysis::form_finding::UelmResults value;
  // The mesh digest of the model solved (handed to the Results of its state).
  uint64_t mesh_digest = 0;
  static PyTypeObject* py_type();
};

struct PyCamberResults {
  vlx_analysis::suspension::CamberResults value;
  // The mesh digest of the model solved (handed to the Results it gives).
  uint64_t mesh_digest = 0;
  static PyTypeObject* py_type();
};

PyObject* model_solve_initial_state(const PyModel& self, vlx_py::Args& a);
PyObject* model_solve_uelm(const PyModel& self, vlx_py::Args& a);
PyObject* model_solve_deck_camber(const PyModel& self, vlx_py::Args& a);
PyObject* model_linearized_increment_about(const PyModel& self, vlx_py::Args& a);
PyMethodDef* uelm_stage1_def();

}  // namespace vantelorix
