// The BPEL 91 serviceability shear check (art. 7.2.2): `BpelElsLimits` and
// its `ShearLimitCheck` result with the calculation-note row.  The rule
// lives only here; stresses are compression-positive, in any one unit.
#pragma once
#include <optional>

#include "py/binding/obj.hpp"

namespace vantelorix {

struct PyBpelElsLimits {
  double f_tj = 0.0, f_cj = 0.0, k = 1.0;
  static PyTypeObject* py_type();
};

struct PyShearLimitCheck {
  double tau = 0.0;
  std::optional<double> tau_admissible;
  double delta_tau = 0.0;
  bool passed = false;
  static PyTypeObject* py_type();
};

// tau_max at (sigma_x, sigma_t); absent outside the resistance domain.
std::optional<double> bpel_tau_max(double f_tj, double f_cj, double sigma_x, double sigma_t);

}  // namespace vantelorix
