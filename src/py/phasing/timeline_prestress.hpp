// The prestress and clock methods of `Timeline`: tendons tensioned at
// constant force or through their loss chain, the later tendon events, and
// the Date that advances the clock.
#pragma once
#include "py/binding/args.hpp"
#include "py/binding/obj.hpp"
#include "py/phasing/timeline.hpp"

namespace vantelorix {

PyObject* timeline_prestress(PyTimeline& self, vlx_py::Args& a);
PyObject* timeline_prestress_losses(PyTimeline& self, vlx_py::Args& a);
PyObject* timeline_prestress_with_losses(PyTimeline& self, vlx_py::Args& a);
PyObject* timeline_prestress_loss_ratio(PyTimeline& self, vlx_py::Args& a);
PyObject* timeline_detension(PyTimeline& self, vlx_py::Args& a);
PyObject* timeline_grout(PyTimeline& self, vlx_py::Args& a);
PyObject* timeline_release_bench(PyTimeline& self, vlx_py::Args& a);
PyObject* timeline_date(PyTimeline& self, vlx_py::Args& a);

}  // namespace vantelorix
