// The cable methods of `Timeline`: activation, re-tensioning and thermal
// length change of the model's cable elements.
#pragma once
#include "py/binding/args.hpp"
#include "py/binding/obj.hpp"
#include "py/phasing/timeline.hpp"

namespace vantelorix {

PyObject* timeline_activate_cables(PyTimeline& self, vlx_py::Args& a);
PyObject* timeline_tension_cables(PyTimeline& self, vlx_py::Args& a);
PyObject* timeline_cable_thermal(PyTimeline& self, vlx_py::Args& a);

}  // namespace vantelorix
