// Module functions of the EN 1991-2 road lanes and LM1 without a carriageway
// object: notional lanes, their LM1 loads, LM1 lane loads of a class or of
// given factors, the frequent factors and the weighted lane sum.
#pragma once
#include <Python.h>

namespace vantelorix {

PyMethodDef* en_notional_lanes_def();
PyMethodDef* en_lm1_loads_def();
PyMethodDef* lm1_lane_loads_def();
PyMethodDef* lm1_lane_loads_from_alphas_def();
PyMethodDef* psi_frequent_def();
PyMethodDef* combine_lanes_def();

}  // namespace vantelorix
