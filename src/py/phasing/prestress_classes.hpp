// The Python prestress geometry classes `Tendon`, `PassageProfile` and
// `CableTrace`: immutable values over the records of the prestress engine.
// Load cases and timeline events borrow them and copy the held record.
#pragma once
#include "model/prestress_cable_trace.hpp"
#include "model/prestress_passage_profile.hpp"
#include "model/prestress_tendon.hpp"
#include "py/binding/obj.hpp"

namespace vantelorix {

struct PyTendon {
  vlx_model::prestress::Tendon tendon;
  static PyTypeObject* py_type();
};

struct PyPassageProfile {
  vlx_model::prestress::PassageProfile profile;  // never without pieces
  static PyTypeObject* py_type();
};

struct PyCableTrace {
  vlx_model::prestress::CableTrace trace;
  static PyTypeObject* py_type();
};

}  // namespace vantelorix
