// The Python `Concrete` (PyConcrete): one time-dependent concrete law, and
// the conversion of the `concrete` argument shared by every method that
// ages concrete.
#pragma once
#include <cstddef>

#include "model/creep.hpp"
#include "py/binding/args.hpp"

namespace vantelorix {

struct PyConcrete {
  vlx_model::creep::TimeDependentConcrete law;

  static PyTypeObject* py_type();
};

// Argument i as a Concrete (subclasses accepted), borrowed for reading until
// the call returns; anything else fails the conversion naming the argument.
vlx_py::Borrowed<PyConcrete> extract_concrete_argument(const vlx_py::Args& a, size_t i);

}  // namespace vantelorix
