// The model-building family's methods of `Model`, in runs: model_class.cpp places
// each run where its methods stand in the class's registration order.
#pragma once
#include <span>

#include "py/binding/ref.hpp"

namespace vantelorix {

// Materials, sections, nodes, bars, their soil, cable elements (add_material to add_cable_element).
std::span<const PyMethodDef> model_record_methods();
// Supports, soil springs, load cases (support to load_case).
std::span<const PyMethodDef> model_support_methods();
// VTU and XDMF output (write_vtu, vtu_string, write_xdmf).
std::span<const PyMethodDef> model_mesh_methods();
// Pseudo-plastic caps of a bar's bed (bar_soil_plastic).
std::span<const PyMethodDef> model_soil_cap_methods();
// Warping sections (add_warping_section).
std::span<const PyMethodDef> model_warping_methods();

}  // namespace vantelorix
