// The cable-kernel surface without a model: `CableEndForces` (a planar
// catenary), `CableElementForces` (a 3-D cable element) and the functions
// that make them, plus the vertical-hanger closed form.
#pragma once
#include <Python.h>

#include <optional>
#include <string>

#include "cable/cable_element.hpp"
#include "cable/catenary.hpp"

namespace vantelorix {

struct PyCableEndForces {
  vlx_cable::kernel::CableEndForces forces;
  static PyTypeObject* py_type();
};

struct PyCableElementForces {
  vlx_cable::element3::CableElementForces forces;
  static PyTypeObject* py_type();
};

// The unstrained length L0 of a vertical elastic hanger of geometric length
// lg whose bottom tension is t_bot: lg = L0 + (t_bot L0 + w L0^2 / 2) / EA.
// The failure text names the bad input.
struct HangerL0 {
  std::optional<double> l0;
  std::string error;
};
HangerL0 hanger_l0_closed_form(double lg, double t_bot, double w, double ea);

PyMethodDef* cable_catenary_def();
PyMethodDef* cable_tension_control_def();
PyMethodDef* cable_k_comb_def();
PyMethodDef* solve_cable_element_def();
PyMethodDef* hanger_l0_def();

}  // namespace vantelorix
