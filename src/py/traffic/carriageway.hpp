// The Python `Carriageway` (PyCarriageway): one carriageway record made by
// Model.add_carriageway and never changed afterwards.
#pragma once
#include <Python.h>

#include "analysis/traffic/lanes.hpp"
#include "py/binding/args.hpp"
#include "py/model/model.hpp"

namespace vantelorix {

struct PyCarriageway {
  vlx_analysis::traffic::Carriageway cw;
  static PyTypeObject* py_type();
};

// The `carriageway` argument i of a placement over its lanes, borrowed
// read-only for the call; a carriageway without a lane is refused by name.
vlx_py::Borrowed<PyCarriageway> extract_carriageway_argument(const vlx_py::Args& a, size_t i);

// Model.add_carriageway(bars, chargeable_width, class=1).
PyObject* model_add_carriageway(const PyModel& self, vlx_py::Args& a);

}  // namespace vantelorix
