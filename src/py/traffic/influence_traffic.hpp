// Bodies of the road-traffic methods of `InfluenceLine`: the EN load models
// LM1 to LM4 on one lane, and the lane placements over a carriageway.  The
// method table in influence_line.cpp lists them in their order.
#pragma once
#include <Python.h>

#include "py/binding/args.hpp"
#include "py/traffic/influence_line.hpp"

namespace vantelorix {

PyObject* il_lm1(const PyInfluenceLine& self, vlx_py::Args& a);
PyObject* il_lm2(const PyInfluenceLine& self, vlx_py::Args& a);
PyObject* il_lm2_class(const PyInfluenceLine& self, vlx_py::Args& a);
PyObject* il_lm3(const PyInfluenceLine& self, vlx_py::Args& a);
PyObject* il_lm4(const PyInfluenceLine& self, vlx_py::Args& a);
PyObject* il_lm3_with_lm1(const PyInfluenceLine& self, vlx_py::Args& a);
PyObject* il_lm3_vehicle_lane_extreme(const PyInfluenceLine& self, vlx_py::Args& a);

PyObject* il_worst_placement(const PyInfluenceLine& self, vlx_py::Args& a);
PyObject* il_worst_placement_per_lane(const PyInfluenceLine& self, vlx_py::Args& a);
PyObject* il_lm1_worst_placement(const PyInfluenceLine& self, vlx_py::Args& a);
PyObject* il_lm4_worst_placement(const PyInfluenceLine& self, vlx_py::Args& a);
PyObject* il_lm1_en_worst_placement(const PyInfluenceLine& self, vlx_py::Args& a);

}  // namespace vantelorix
