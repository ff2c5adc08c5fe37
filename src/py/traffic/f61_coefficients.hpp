// Module functions of the Fascicule 61 coefficients: the System A length
// law and lane intensity, the Bc and Bt coefficients, the dynamic
// amplification, the Courbon coefficient and the degressivity weights.
#pragma once
#include <Python.h>

namespace vantelorix {

PyMethodDef* degressivity_weights_def();
PyMethodDef* al_magnitude_def();
PyMethodDef* system_a_intensity_def();
PyMethodDef* coef_majoration_dynamique_def();
PyMethodDef* coef_bc_def();
PyMethodDef* coef_bt_def();
PyMethodDef* courbon_coefficient_def();

}  // namespace vantelorix
