// The Python `Timeline` (PyTimeline): a construction-phasing script, the
// ordered list of engine events its methods append.
#pragma once
#include <vector>

#include "analysis/phasing/phase_event.hpp"
#include "py/binding/args.hpp"

namespace vantelorix {

struct PyTimeline {
  std::vector<vlx_analysis::phasing::PhaseEvent> events;

  static PyTypeObject* py_type();
};

// Argument i as a Timeline (subclasses accepted), borrowed for reading until
// the call returns.
vlx_py::Borrowed<PyTimeline> extract_timeline_argument(const vlx_py::Args& a, size_t i);

}  // namespace vantelorix
