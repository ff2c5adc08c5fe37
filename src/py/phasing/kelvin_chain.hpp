// The Python classes `KelvinChain` (a Kelvin-chain fit of a concrete law's
// creep coefficient) and `KelvinState` (the rate-type state stepped on it).
#pragma once
#include "model/hereditary.hpp"
#include "py/binding/obj.hpp"

namespace vantelorix {

struct PyKelvinChain {
  vlx_model::hereditary::KelvinChain chain;
  static PyTypeObject* py_type();
};

struct PyKelvinState {
  vlx_model::hereditary::KelvinState state;
  static PyTypeObject* py_type();
};

}  // namespace vantelorix
