// The Python classes of a pre-tensioned strand's bond: `BenchState`,
// `BondLaw` and `PretensionBond`, immutable values over the engine records.
#pragma once
#include "model/prestress_pretension_bond.hpp"
#include "py/binding/obj.hpp"

namespace vantelorix {

struct PyBenchState {
  vlx_model::prestress::BenchState state = vlx_model::prestress::BenchState::Transferred;
  static PyTypeObject* py_type();
};

struct PyBondLaw {
  vlx_model::prestress::BondLaw law;
  static PyTypeObject* py_type();
};

struct PyPretensionBond {
  vlx_model::prestress::PretensionBond bond;
  static PyTypeObject* py_type();
};

}  // namespace vantelorix
