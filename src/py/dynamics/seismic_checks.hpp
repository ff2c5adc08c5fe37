// The single-column seismic checks from a time-history response: ductility
// demand and check, residual displacement (plain, settled, checked), their
// result classes `DuctilityCheck` and `ResidualCheck` and `jra_note`.  The
// checks, their records, report rows and error texts are the engine's
// (analysis/seismic/seismic_check.hpp).
#pragma once
#include "analysis/seismic/seismic_check.hpp"
#include "py/binding/obj.hpp"

struct PyMethodDef;

namespace vantelorix {

struct PyDuctilityCheck {
  vlx_analysis::seismic::DuctilityCheck check;
  static PyTypeObject* py_type();
};

struct PyResidualCheck {
  vlx_analysis::seismic::ResidualCheck check;
  static PyTypeObject* py_type();
};

PyMethodDef* jra_note_def();
PyMethodDef* ductility_demand_def();
PyMethodDef* displacement_ductility_demand_def();
PyMethodDef* curvature_ductility_demand_def();
PyMethodDef* residual_displacement_def();
PyMethodDef* residual_displacement_settled_def();
PyMethodDef* ductility_check_def();
PyMethodDef* residual_displacement_check_def();

}  // namespace vantelorix
