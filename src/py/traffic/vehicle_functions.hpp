// Module functions of the road vehicles (tonnes): the Fascicule 61 systems
// Bc, Br, Bt, the military Mc and Me vehicles, the exceptional convoys D and
// E, the Setra convoy types, the LM3 special vehicles and custom convoys.
#pragma once
#include <Python.h>

namespace vantelorix {

PyMethodDef* custom_convoi_def();
PyMethodDef* bc_truck_def();
PyMethodDef* bc_convoy_def();
PyMethodDef* bc_truck_wheels_def();
PyMethodDef* br_wheel_def();
PyMethodDef* bt_tandem_def();
PyMethodDef* bt_tandem_wheels_def();
PyMethodDef* mc80_def();
PyMethodDef* mc120_def();
PyMethodDef* me80_def();
PyMethodDef* me120_def();
PyMethodDef* convoi_d_def();
PyMethodDef* convoi_e_def();
PyMethodDef* convoi_type_def();
PyMethodDef* special_vehicle_pattern_def();

}  // namespace vantelorix
