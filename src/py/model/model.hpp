// The Python `Model` (PyModel): one model record (the soil records of the
// plastic-soil drivers included), the fibre bars of the material-nonlinear
// solve, and the six id counters.  Its methods come from
// several families; each declares its bodies in its own header and the
// method table in model_class.cpp lists them in the fixed order.
#pragma once
#include <vector>

#include "fiber/fiber_bar_spec.hpp"
#include "model/model.hpp"
#include "py/binding/args.hpp"

namespace vantelorix {

struct PyModel {
  vlx_model::Model model;
  std::vector<vlx_fiber::matnl::FiberBarSpec> fiber_bars;
  int64_t next_node = 1;
  int64_t next_section = 1;
  int64_t next_material = 1;
  int64_t next_bar = 1;
  int64_t next_cable = 1;
  int64_t next_case = 1;

  static PyTypeObject* py_type();
};

using ModelObj = vlx_py::Obj<PyModel>;

// Constructor and builder bodies (model_builder.cpp).
PyModel model_new(vlx_py::Args& a);
PyObject* model_add_node(PyModel& self, vlx_py::Args& a);
PyObject* model_add_bar(PyModel& self, vlx_py::Args& a);
PyObject* model_support(PyModel& self, vlx_py::Args& a);
PyObject* model_bar_soil(PyModel& self, vlx_py::Args& a);

// The bar record with this id, for methods that edit a bar in place; raises
// ValueError "unknown bar {}".
vlx_model::Bar& bar_record(PyModel& m, vlx_model::Id bar);

}  // namespace vantelorix
