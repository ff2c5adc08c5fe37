// The Python `LoadCase` handle: a strong reference to the `Model` object
// that created it and the position of its case in that model's load-case
// list.  Load cases are never removed, so the position stays valid for the
// handle's whole life.
#pragma once
#include <cstddef>

#include "py/binding/args.hpp"
#include "py/model/model.hpp"

namespace vantelorix {

struct PyLoadCase {
  vlx_py::Ref model;    // a PyModel object, kept alive by the handle
  size_t position = 0;  // index into the model's load cases
  static PyTypeObject* py_type();
};

// A new handle on the case at `position` of the model object.
PyObject* new_load_case_handle(ModelObj& model, size_t position);

// Model.load_case($self, name=None)
PyObject* model_load_case(ModelObj& self, vlx_py::Args& a);

}  // namespace vantelorix
