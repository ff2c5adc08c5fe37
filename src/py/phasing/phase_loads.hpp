// The Python `PhaseLoads` (PyPhaseLoads): the load list of one `charg`
// increment of a timeline.
#pragma once
#include <vector>

#include "model/model.hpp"
#include "py/binding/args.hpp"

namespace vantelorix {

struct PyPhaseLoads {
  std::vector<vlx_model::Load> loads;

  static PyTypeObject* py_type();
};

}  // namespace vantelorix
