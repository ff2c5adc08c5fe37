// The structural methods of `Timeline`: jacks and support redefinition,
// phase hinges, section swaps, placed activation and the analysis regime,
// with their word parsers.
#pragma once
#include "py/binding/args.hpp"
#include "py/binding/obj.hpp"
#include "py/phasing/timeline.hpp"

namespace vantelorix {

PyObject* timeline_activate_placed(PyTimeline& self, vlx_py::Args& a);
PyObject* timeline_modify_section(PyTimeline& self, vlx_py::Args& a);
PyObject* timeline_jack(PyTimeline& self, vlx_py::Args& a);
PyObject* timeline_jack_to_zero(PyTimeline& self, vlx_py::Args& a);
PyObject* timeline_jack_reaction_to_zero(PyTimeline& self, vlx_py::Args& a);
PyObject* timeline_replace_support(PyTimeline& self, vlx_py::Args& a);
PyObject* timeline_place_hinge(PyTimeline& self, vlx_py::Args& a);
PyObject* timeline_close_hinge(PyTimeline& self, vlx_py::Args& a);
PyObject* timeline_replace_hinge(PyTimeline& self, vlx_py::Args& a);
PyObject* timeline_set_regime(PyTimeline& self, vlx_py::Args& a);

}  // namespace vantelorix
