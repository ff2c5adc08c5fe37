// The prestress and clock methods of `Timeline`: tendons tensioned at
// constant force or through their loss chain, the later tendon events, and
// the Date that advances the clock.
#pragma once
#include "py/binding/args.hpp"
#include "py/binding/obj.hpp"
#include "py/timeline.hpp"

namespace vantelorix {

PyObject* timeline_prestress(vlx_py::Obj<PyTimeline>& self, vlx_py::Args& a);
PyObject* timeline_prestress_losses(vlx_py::Obj<PyTimeline>& self, vlx_py::Args& a);
PyObject* timeline_prestress_with_losses(vlx_py::Obj<PyTimeline>& self, vlx_py::Args& a);
PyObject* timeline_prestress_loss_ratio(vlx_py::Obj<PyTimeline>& self, vlx_py::Args& a);
PyObject* timeline_detension(vlx_py::Obj<PyTimeline>& self, vlx_py::Args& a);
PyObject* timeline_grout(vlx_py::Obj<PyTimeline>& self, vlx_py::Args& a);
PyObject* timeline_release_bench(vlx_py::Obj<PyTimeline>& self, vlx_py::Args& a);
PyObject* timeline_date(vlx_py::Obj<PyTimeline>& self, vlx_py::Args& a);

}  // namespace vantelorix
