// The E-weighted composite section from Python: `CompositeSection` and the
// functions `composite_section`, `composite_section_integrate` and
// `composite_section_from_mesh`.
#pragma once
#include <Python.h>

#include "fiber/section.hpp"

namespace vantelorix {

struct PyCompositeSection {
  vlx_fiber::section::CompositeSection section;
  static PyTypeObject* py_type();
};

PyMethodDef* composite_section_integrate_def();
PyMethodDef* composite_section_def();
PyMethodDef* composite_section_from_mesh_def();

}  // namespace vantelorix
