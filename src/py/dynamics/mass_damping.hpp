// The mass and damping functions: line masses, nodal mass blocks, Rayleigh
// calibration and strain-energy (composite) modal damping.
#pragma once

struct PyMethodDef;

namespace vantelorix {

PyMethodDef* rayleigh_from_damping_def();
PyMethodDef* line_mass_lumped_def();
PyMethodDef* consistent_line_mass_block_def();
PyMethodDef* eccentric_point_mass_def();
PyMethodDef* nodal_mass_from_lower_def();
PyMethodDef* strain_energy_damping_def();
PyMethodDef* modal_strain_energy_def();
PyMethodDef* rayleigh_modal_ratio_def();

}  // namespace vantelorix
