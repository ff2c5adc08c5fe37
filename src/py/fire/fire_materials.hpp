// The hot material classes `FireMaterial` (PyFireMaterial) and
// `SteelFireMaterial` (PySteelFireMaterial), their factories and the free
// functions of the EN 1992-1-2 / EN 1993-1-2 hot properties.
#pragma once
#include <Python.h>

#include "fiber/material.hpp"
#include "fiber/steel_fire.hpp"

namespace vantelorix {

struct PyFireMaterial {
  vlx_fiber::material::FireMaterial material;
  static PyTypeObject* py_type();
};

struct PySteelFireMaterial {
  vlx_fiber::steel_fire::SteelFireMaterial material;
  static PyTypeObject* py_type();
};

PyMethodDef* steel_fire_reinforcing_def();
PyMethodDef* steel_fire_prestressing_def();
PyMethodDef* steel_fire_structural_def();
PyMethodDef* fire_material_def();
PyMethodDef* fire_concrete_kc_def();
PyMethodDef* fire_concrete_ke_def();
PyMethodDef* fire_concrete_strains_def();
PyMethodDef* fire_concrete_thermal_strain_def();
PyMethodDef* fire_concrete_specific_heat_def();
PyMethodDef* fire_rebar_reduction_factors_def();
PyMethodDef* fire_carbon_reduction_factors_def();

}  // namespace vantelorix
