// Section heating from Python: `fire_section_mesh`, `fire_thermal_step`,
// the `ThermalHistory` class (PyThermalHistory) and `fire_thermal_history`.
#pragma once
#include <Python.h>

#include "fire/transient.hpp"

namespace vantelorix {

struct PyThermalHistory {
  vlx_fire::transient::ThermalHistory history;
  static PyTypeObject* py_type();
};

PyMethodDef* fire_thermal_step_def();
PyMethodDef* fire_section_mesh_def();
PyMethodDef* fire_thermal_history_def();

}  // namespace vantelorix
