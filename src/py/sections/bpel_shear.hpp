// The Python classes of the BPEL 91 serviceability shear check:
// `BpelElsLimits` and its `ShearLimitCheck` result with the calculation-note
// row.  The rule is the sections engine's (`rc/bpel_shear`).
#pragma once
#include "py/binding/obj.hpp"
#include "rc/bpel_shear.hpp"

namespace vantelorix {

struct PyBpelElsLimits {
  vlx_rc::BpelElsLimits limits;
  static PyTypeObject* py_type();
};

struct PyShearLimitCheck {
  vlx_rc::BpelShearCheck check;
  static PyTypeObject* py_type();
};

}  // namespace vantelorix
