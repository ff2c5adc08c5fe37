// Fire exposure from Python: `ExposureCurve` (PyExposureCurve) with its
// factories and `protection_layer_resistance`; `EdgeBc` (PyEdgeBc), the
// thermal boundary condition of one section edge, with its factories.
#pragma once
#include <Python.h>

#include "fire/curves.hpp"
#include "fire/thermal.hpp"

namespace vantelorix {

struct PyExposureCurve {
  vlx_fire::curves::ExposureCurve curve;
  static PyTypeObject* py_type();
};

struct PyEdgeBc {
  vlx_fire::thermal::EdgeBc bc;
  static PyTypeObject* py_type();
};

PyMethodDef* exposure_curve_standard_def();
PyMethodDef* exposure_curve_hydrocarbon_def();
PyMethodDef* exposure_curve_modified_hydrocarbon_def();
PyMethodDef* exposure_curve_external_def();
PyMethodDef* exposure_curve_constant_def();
PyMethodDef* exposure_curve_table_def();
PyMethodDef* protection_layer_resistance_def();
PyMethodDef* edge_bc_adiabatic_def();
PyMethodDef* edge_bc_wall_def();
PyMethodDef* edge_bc_gas_def();

}  // namespace vantelorix
