// Module functions of the railway load models and the helpers the railway
// methods of InfluenceLine share with them.
#pragma once
#include <Python.h>

#include <string>

#include "analysis/convoy_pattern.hpp"
#include "analysis/traffic/railway.hpp"

namespace vantelorix {

// Raises a railway error as ValueError with its display text.
[[noreturn]] void railway_err(const vlx_analysis::traffic::RailwayError& e);
// The maintenance word, or its ValueError.
vlx_analysis::traffic::TrackMaintenance track_maintenance(const std::string& text);
// Φ for a maintenance and a determinant length (its refusal raised).
double dynamic_phi(vlx_analysis::traffic::TrackMaintenance m, double l_phi);
// A pattern as the 2-tuple (axles, segments).
PyObject* pattern_to_python(const vlx_analysis::ConvoyPattern& p);

PyMethodDef* lm71_pattern_def();
PyMethodDef* sw0_def();
PyMethodDef* sw2_def();
PyMethodDef* unloaded_train_def();
PyMethodDef* phi2_def();
PyMethodDef* phi3_def();
PyMethodDef* dynamic_factor_def();
PyMethodDef* hslm_a_def();
PyMethodDef* hslm_a_params_def();
PyMethodDef* hslm_b_def();
PyMethodDef* hslm_b_nd_def();
PyMethodDef* hslm_resonance_sweep_def();

}  // namespace vantelorix
