// The Python `TangentState` (PyTangentState): one saved tangent, moved in by
// the tangent makers and never changed; and the conversion of the `tangent`
// argument shared by every method that consumes one.
#pragma once
#include <cstddef>

#include "analysis/tangent/tangent_state.hpp"
#include "py/binding/args.hpp"

namespace vantelorix {

struct PyTangentState {
  vlx_analysis::tangent::TangentState tangent;

  static PyTypeObject* py_type();
};

// Argument i as a TangentState (subclasses accepted), borrowed for reading
// until the call returns; anything else, or a conflicting write borrow,
// fails the conversion naming the argument.
vlx_py::Borrowed<PyTangentState> extract_tangent_argument(const vlx_py::Args& a, size_t i);

}  // namespace vantelorix
