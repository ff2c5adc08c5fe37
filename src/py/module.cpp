// The `vantelorix` module: multi-phase initialisation with one execution
// slot that registers every class, function and constant in a fixed order.
// Entries whose analyses are not in this build stay out of the sequence; the
// comments keep their places so each lands where it belongs.
#include "py/nonlinear/nonlinear_supports.hpp"
#include "py/nonlinear/path_following.hpp"
#include "py/binding/error.hpp"
#include "py/binding/registration.hpp"
#include "py/cables/cable_functions.hpp"
#include "py/phasing/cable_phasage.hpp"
#include "py/cables/cable_static.hpp"
#include "py/traffic/carriageway.hpp"
#include "py/phasing/creep_functions.hpp"
#include "py/phasing/concrete.hpp"
#include "py/traffic/en_road.hpp"
#include "py/statics/envelopes.hpp"
#include "py/traffic/f61_coefficients.hpp"
#include "py/sections/composite_section.hpp"
#include "py/sections/fiber_laws.hpp"
#include "py/sections/fiber_section.hpp"
#include "py/fire/fire_exposure.hpp"
#include "py/fire/fire_heating.hpp"
#include "py/fire/fire_materials.hpp"
#include "py/fire/fire_solve.hpp"
#include "py/cables/form_finding.hpp"
#include "py/cables/reglage.hpp"
#include "py/traffic/influence_line.hpp"
#include "py/traffic/influence_surface.hpp"
#include "py/dynamics/isolation.hpp"
#include "py/phasing/kelvin_chain.hpp"
#include "py/model/load_case.hpp"
#include "py/dynamics/mass_damping.hpp"
#include "py/sections/material_nl.hpp"
#include "py/wind/flutter.hpp"
#include "py/dynamics/modal.hpp"
#include "py/model/model.hpp"
#include "py/nonlinear/nonlinear.hpp"
#include "py/phasing/phasage.hpp"
#include "py/rk5/rk5_import.hpp"
#include "py/phasing/stage.hpp"
#include "py/phasing/phase_loads.hpp"
#include "py/traffic/placements.hpp"
#include "py/phasing/prestress_classes.hpp"
#include "py/phasing/prestress_losses.hpp"
#include "py/phasing/pretension_bond.hpp"
#include "py/traffic/railway.hpp"
#include "py/statics/report.hpp"
#include "py/statics/resu_table.hpp"
#include "py/statics/results.hpp"
#include "py/traffic/road_vehicles.hpp"
#include "py/nonlinear/second_order.hpp"
#include "py/dynamics/spectrum.hpp"
#include "py/dynamics/seismic_checks.hpp"
#include "py/nonlinear/stability.hpp"
#include "py/statics/study.hpp"
#include "py/io/point_scalar.hpp"
#include "py/io/stored_results.hpp"
#include "py/statics/tangent_state.hpp"
#include "py/dynamics/time_history.hpp"
#include "py/phasing/tendon_losses.hpp"
#include "py/phasing/timeline.hpp"
#include "py/traffic/vehicle_functions.hpp"
#include "py/io/yaml_deck.hpp"
#include "py/sections/bpel_shear.hpp"
#include "py/sections/rc_section.hpp"
#include "py/sections/thinwall.hpp"
#include "py/wind/wind_buffeting.hpp"
#include "py/wind/wind_mean.hpp"
#include "py/wind/wind_spectral.hpp"
#include "py/wind/wind_synthesis.hpp"
#include "py/wind/wind_temporal.hpp"

namespace vantelorix {

using namespace vlx_py;

namespace {

// Defines the vantelorix extension module: PyInit_vantelorix hands CPython a static definition,
// its single exec slot runs exec_module on the new module object, and register_all fills that
// object. The registration is a flat sequence of classes, functions and constants that share only
// the module pointer. It returns nothing, so a thrown failure is turned into a failed import by
// the wrapper in exec_module. An addition needs its header among the includes and one call at its
// place. The group numbers count places, not calls: 24 covers thirty-two functions, while 13-14 is
// a single group.
void register_all(PyObject* m) {
  // 1. Model building and static results.
  add_class(m, PyModel::py_type());
  // The type object comes from the class's own py_type(). For PyModel that call creates the type
  // on first use and keeps it in a static slot, so the module attribute and the objects made from
  // C++ share one type.
  add_class(m, PyLoadCase::py_type());
  // Scripts also meet this class without constructing it: Model.solve_uplift_plastic is documented
  // to return the pair (Results, offsets).
  add_class(m, PyResults::py_type());
  add_class(m, PyResuTable::py_type());
  add_class(m, PyReport::py_type());
  add_class(m, PySection::py_type());
  add_class(m, PyReportRow::py_type());
  // 2.
  add_class(m, PyBpelElsLimits::py_type());
  add_class(m, PyShearLimitCheck::py_type());
  // 3.
  add_function(m, require_citation_def());
  // 4. File formats.
  add_function(m, import_rk5_def());
  add_function(m, import_rk5_file_def());
  add_function(m, read_snapshot_def());
  // 5.
  add_class(m, PyDuctilityCheck::py_type());
  add_class(m, PyResidualCheck::py_type());
  // 6.
  add_function(m, jra_note_def());
  add_function(m, ductility_demand_def());
  add_function(m, displacement_ductility_demand_def());
  add_function(m, curvature_ductility_demand_def());
  add_function(m, residual_displacement_def());
  add_function(m, residual_displacement_settled_def());
  add_function(m, ductility_check_def());
  add_function(m, residual_displacement_check_def());
  // 7.
  add_class(m, PyTangentState::py_type());
  // 8.
  add_class(m, PyInfluenceLine::py_type());
  add_class(m, PyInfluenceSurface::py_type());
  add_class(m, PyCarriageway::py_type());
  add_class(m, PyGoverningPlacement::py_type());
  add_class(m, PyLm3Placement::py_type());
  add_class(m, PyEnLm1Placement::py_type());
  add_class(m, PyVehicle::py_type());
  add_class(m, PyConvoy::py_type());
  add_class(m, PyRemanence::py_type());
  // 9.
  add_function(m, degressivity_weights_def());
  add_function(m, en_notional_lanes_def());
  // 10.
  add_class(m, PyEnLm1Loads::py_type());
  // 11.
  add_function(m, lm1_lane_loads_def());
  add_function(m, lm1_lane_loads_from_alphas_def());
  add_function(m, en_lm1_loads_def());
  add_function(m, custom_convoi_def());
  // 12.
  add_class(m, PyModalResult::py_type());
  add_class(m, PySpectrum::py_type());
  // 13-14.
  add_class(m, PyLtbResult::py_type());
  // LtbResult, registered just before, is the documented return type of
  // Model.lateral_torsional_buckling. This function is separate from Model and is called on the
  // module itself.
  add_function(m, ltb_critical_uniform_moment_def());
  // 15.
  add_class(m, PyConcrete::py_type());
  add_class(m, PyTendon::py_type());
  add_class(m, PyPassageProfile::py_type());
  add_class(m, PyBenchState::py_type());
  add_class(m, PyBondLaw::py_type());
  add_class(m, PyPretensionBond::py_type());
  add_class(m, PyTendonLosses::py_type());
  add_class(m, PyStage::py_type());
  // The on-state buckling methods take their second argument as an instance of this class and hand
  // its loads to the engine whole. Scripts need the class as a module attribute to build that
  // argument.
  add_class(m, PyPhaseLoads::py_type());
  add_class(m, PyTimeline::py_type());
  add_class(m, PyPhasage::py_type());
  add_class(m, PyCablePhaseState::py_type());
  // 16.
  add_class(m, PyFormFindingResults::py_type());
  add_class(m, PyReglageResults::py_type());
  add_class(m, PyUelmResults::py_type());
  add_class(m, PyCamberResults::py_type());
  // 17.
  add_function(m, uelm_stage1_def());
  // 18. solve_yaml
  add_function(m, solve_yaml_def());
  // 19. StudySection
  add_class(m, PyStudySection::py_type());
  // 20. solve_yaml_study
  add_function(m, solve_yaml_study_def());
  add_function(m, load_yaml_def());
  // 21.
  add_function(m, al_magnitude_def());
  // 22.
  add_class(m, PySupportYieldCap::py_type());
  // 23.
  add_function(m, hanger_l0_def());
  // 24.
  add_function(m, combine_lanes_def());
  // A module's dictionary keeps insertion order, so the order of these calls is also the order in
  // which vars() lists new names; dir() sorts them instead. Moving a call therefore changes what
  // such a listing shows.
  add_function(m, system_a_intensity_def());
  add_function(m, coef_majoration_dynamique_def());
  add_function(m, coef_bc_def());
  add_function(m, coef_bt_def());
  add_function(m, bc_truck_def());
  add_function(m, bc_convoy_def());
  add_function(m, bc_truck_wheels_def());
  add_function(m, br_wheel_def());
  add_function(m, bt_tandem_def());
  add_function(m, bt_tandem_wheels_def());
  add_function(m, mc80_def());
  add_function(m, mc120_def());
  add_function(m, psi_frequent_def());
  add_function(m, me80_def());
  add_function(m, me120_def());
  add_function(m, convoi_d_def());
  add_function(m, convoi_e_def());
  add_function(m, convoi_type_def());
  add_function(m, special_vehicle_pattern_def());
  add_function(m, lm71_pattern_def());
  add_function(m, sw0_def());
  add_function(m, sw2_def());
  add_function(m, unloaded_train_def());
  add_function(m, phi2_def());
  add_function(m, phi3_def());
  add_function(m, dynamic_factor_def());
  add_function(m, hslm_a_def());
  add_function(m, hslm_a_params_def());
  add_function(m, hslm_b_def());
  add_function(m, hslm_b_nd_def());
  add_function(m, hslm_resonance_sweep_def());
  // 25. Constants.
  add_float_list(m, "LM71_ALPHA_CLASSES", {0.75, 0.83, 0.91, 1.0, 1.1, 1.21, 1.33, 1.46});
  // The value is copied into a Python float. Rebinding the attribute from Python changes the
  // module's dictionary and leaves the literal here as it is.
  add_float(m, "EXCEPTIONAL_CONVOY_FACTOR", 1.1);
  add_float(m, "DELTA_CAP_THIRD_CLASS_DECK", 1.4);
  // 26. contrg_coeffs
  add_function(m, contrg_coeffs_def());
  // 27. SectionAbscissa, StudySpec, ContrgVariation, GeneralizedStress
  add_class(m, PySectionAbscissa::py_type());
  add_class(m, PyStudySpec::py_type());
  add_class(m, PyContrgVariation::py_type());
  add_class(m, PyGeneralizedStress::py_type());
  // 28.
  add_function(m, rayleigh_from_damping_def());
  add_function(m, envelope_time_history_def());
  add_function(m, line_mass_lumped_def());
  add_function(m, consistent_line_mass_block_def());
  add_function(m, eccentric_point_mass_def());
  add_function(m, nodal_mass_from_lower_def());
  add_function(m, strain_energy_damping_def());
  add_function(m, modal_strain_energy_def());
  add_function(m, rayleigh_modal_ratio_def());
  add_function(m, srss_def());
  add_function(m, cqc_def());
  add_function(m, combine_ten_percent_def());
  add_function(m, combine_double_sum_def());
  add_function(m, combine_directional_srss_def());
  add_function(m, combine_directional_30pct_def());
  // 29.
  add_function(m, courbon_coefficient_def());
  // 30.
  add_function(m, ec2_relaxation_def());
  add_function(m, friction_force_def());
  add_function(m, anchorage_setback_def());
  add_function(m, anchorage_setback_bounded_def());
  add_function(m, anchorage_setback_double_end_def());
  add_function(m, elastic_shortening_loss_def());
  add_function(m, deferred_loss_def());
  // 31.
  add_class(m, PyCableEndForces::py_type());
  add_class(m, PyCableStaticResults::py_type());
  // Documented result of Model.solve_nonlinear, whose signature and handler are bound in the
  // nonlinear method tables. Renaming the Python class means changing the docstring there too.
  add_class(m, PyNonlinearResults::py_type());
  // Documented result of Model.solve_second_order, separate from NonlinearResults because that
  // method iterates on K − KG(N(u)) and not on the co-rotational frame.
  add_class(m, PySecondOrderResults::py_type());
  // Holds a bracket and not a single multiplier: the highest load factor that converged and the
  // lowest one that failed, as the docstring of Model.ruin_load describes.
  add_class(m, PyRuinLoad::py_type());
  // This class reaches Python in two ways: as the return value of Model.arc_length_trace, and as
  // the `trace` attribute of the ValueError raised when a trace fails. Code that catches the error
  // can read the points reached so far from it.
  add_class(m, PyArcTrace::py_type());
  // 32.
  add_class(m, PyMaterialNlResults::py_type());
  // 33.
  add_function(m, cable_catenary_def());
  add_function(m, cable_tension_control_def());
  add_function(m, cable_k_comb_def());
  // 34.
  add_class(m, PyAmbientLaw::py_type());
  // 35.
  add_function(m, fiber_law_ec2_parabola_rectangle_def());
  add_function(m, fiber_law_ec3_bilinear_def());
  add_function(m, fiber_law_tension_softening_def());
  add_function(m, fiber_law_ec2_strain_hardening_def());
  add_function(m, fiber_law_ec2_sargin_def());
  add_function(m, fiber_resultants_def());
  add_function(m, fiber_solve_axial_def());
  add_function(m, fiber_m_kappa_def());
  add_function(m, fiber_interaction_def());
  // 36.
  add_class(m, PyThinWallSection::py_type());
  add_class(m, PyThinWallProperties::py_type());
  add_class(m, PyPolygonSection::py_type());
  add_class(m, PyPolygonProperties::py_type());
  // 37.
  add_function(m, thinwall_resal_def());
  // 38.
  add_class(m, PyRcSection::py_type());
  add_class(m, PyRebarLayout::py_type());
  add_class(m, PyLayoutProperties::py_type());
  add_class(m, PySteelFireMaterial::py_type());
  // 39.
  add_function(m, steel_fire_reinforcing_def());
  add_function(m, steel_fire_prestressing_def());
  add_function(m, steel_fire_structural_def());
  // 40.
  add_class(m, PyExposureCurve::py_type());
  // 41.
  add_function(m, exposure_curve_standard_def());
  add_function(m, exposure_curve_hydrocarbon_def());
  add_function(m, exposure_curve_modified_hydrocarbon_def());
  add_function(m, exposure_curve_external_def());
  add_function(m, exposure_curve_constant_def());
  add_function(m, exposure_curve_table_def());
  add_function(m, protection_layer_resistance_def());
  // 42.
  add_class(m, PyFireMaterial::py_type());
  // 43.
  add_function(m, fire_material_def());
  // 44.
  add_class(m, PyFiberMesh::py_type());
  // 45.
  add_function(m, grid_germs_def());
  add_function(m, fiber_mesh_def());
  // 46.
  add_class(m, PyEdgeBc::py_type());
  // 47.
  add_function(m, edge_bc_adiabatic_def());
  // These functions come after the EdgeBc class whose name they carry, one function per kind of
  // edge. A new kind belongs in this run, so that the class and its functions stay together in the
  // listing.
  add_function(m, edge_bc_wall_def());
  add_function(m, edge_bc_gas_def());
  add_function(m, fire_thermal_step_def());
  add_function(m, fire_section_mesh_def());
  // 48.
  add_class(m, PyThermalHistory::py_type());
  // 49.
  add_function(m, fire_thermal_history_def());
  // 50.
  add_class(m, PyRebarFiber::py_type());
  // 51.
  add_function(m, rebar_fiber_def());
  // 52.
  add_class(m, PyFireBar::py_type());
  // 53.
  add_function(m, fire_bar_def());
  // 54.
  add_class(m, PyNewtonOptions::py_type());
  // 55.
  add_function(m, newton_options_def());
  // 56.
  add_class(m, PyFireBarState::py_type());
  add_class(m, PyFireResult::py_type());
  // 57.
  add_function(m, fire_solve_def());
  // 58.
  add_class(m, PyBilinearLrb::py_type());
  add_class(m, PyHdr::py_type());
  // 59.
  add_function(m, bilinear_lrb_def());
  add_function(m, bilinear_lrb_from_yield_def());
  add_function(m, hdr_bearing_def());
  add_function(m, isolation_full_nl_coupling_reject_def());
  // 60.
  add_class(m, PyWindProfile::py_type());
  add_class(m, PyTurbulence::py_type());
  add_class(m, PyAeroSection::py_type());
  add_class(m, PyWindField::py_type());
  // 61.
  add_function(m, wind_profile_log_def());
  add_function(m, wind_profile_power_def());
  add_function(m, wind_profile_en1991_def());
  add_function(m, turbulence_constant_def());
  add_function(m, turbulence_en1991_def());
  add_function(m, aero_section_constant_def());
  add_function(m, aero_section_table_def());
  add_function(m, wind_frame_def());
  // 62. Constants.
  add_text(m, "__version__", "1.2.1");
  // Results and snapshots are numbered separately, so 1 here beside 2 below is no mismatch. Both
  // are literals: a new format number in reader or writer code does not reach these attributes by
  // itself.
  add_int(m, "RESULTS_SCHEMA_VERSION", 1);
  add_int(m, "SNAPSHOT_SCHEMA_VERSION", 2);
  // Tells scripts how to read the sign of N. A bar pulled with 120 has N = +120 inside the
  // program, and the same bar appears as −120 in RESU/LISTER output. Comparing the two without the
  // flip turns tension into compression.
  add_text(m, "BAR_FORCE_SIGN_CONVENTION",
           "N tension-positive (internal FE); legacy RESU/LISTER output flips N to compression-positive");
  // 63. model_schema_json
  add_function(m, model_schema_json_def());
  // 64. StoredResults
  add_class(m, PyStoredResults::py_type());
  // 65. results_from_json, read_results
  add_function(m, results_from_json_def());
  add_function(m, read_results_def());
  // 66. PointScalar
  add_class(m, PyPointScalar::py_type());
  // 67. vtp_string, write_vtp
  add_function(m, vtp_string_def());
  add_function(m, write_vtp_def());
  // 68.
  add_class(m, PyScatteredInfluenceSurface::py_type());
  // 69.
  add_class(m, PyBucklingMode::py_type());
  // 70. CableTrace
  add_class(m, PyCableTrace::py_type());
  // 71.
  add_function(m, equivalent_maturity_def());
  add_function(m, arrhenius_equiv_age_def());
  add_function(m, thermal_prestress_loss_def());
  add_function(m, relaxation_increment_def());
  // 72. Constants.
  add_float(m, "THETA_REF", 20.0);
  // Creep and relaxation have separate bases, 1.08 and 1.14, so a script has to pick the one that
  // matches its phenomenon.
  add_float(m, "MATURITY_BASE_CREEP", 1.08);
  add_float(m, "MATURITY_BASE_RELAXATION", 1.14);
  // 73-74.
  add_class(m, PyCableElementForces::py_type());
  add_function(m, solve_cable_element_def());
  // 75.
  add_function(m, fiber_tangent_resultants_def());
  add_function(m, fiber_solve_resultants_def());
  // 76.
  add_class(m, PyCompositeSection::py_type());
  // 77.
  add_function(m, composite_section_integrate_def());
  add_function(m, composite_section_def());
  add_function(m, composite_section_from_mesh_def());
  add_function(m, principal_axis_angle_def());
  add_function(m, fire_concrete_kc_def());
  add_function(m, fire_concrete_ke_def());
  add_function(m, fire_concrete_strains_def());
  add_function(m, fire_concrete_thermal_strain_def());
  add_function(m, fire_concrete_specific_heat_def());
  add_function(m, fire_rebar_reduction_factors_def());
  add_function(m, fire_carbon_reduction_factors_def());
  add_function(m, fiber_stress_def());
  add_function(m, fiber_secant_modulus_def());
  add_function(m, fiber_tangent_modulus_def());
  // 78.
  add_class(m, PyKelvinChain::py_type());
  add_class(m, PyKelvinState::py_type());
  // 79.
  add_class(m, PyHystereticFiberLaw::py_type());
  add_class(m, PyHereditaryFiberState::py_type());
  // 80.
  add_function(m, volterra_creep_def());
  add_function(m, volterra_creep_increment_def());
  add_function(m, construction_dates_def());
  add_function(m, aging_dates_def());
  // 81. Combination, Envelope, NodeEnvelope, EffortEnvelope
  add_class(m, PyCombination::py_type());
  add_class(m, PyEnvelope::py_type());
  add_class(m, PyNodeEnvelope::py_type());
  add_class(m, PyEffortEnvelope::py_type());
  // 82.
  add_class(m, PyFrequencyGrid::py_type());
  add_class(m, PyWindPoint::py_type());
  add_class(m, PyTurbulenceField::py_type());
  add_class(m, PyBuffetingStation::py_type());
  add_class(m, PyWindSpectralResult::py_type());
  add_class(m, PyStochasticWindField::py_type());
  add_class(m, PyWindHistories::py_type());
  add_class(m, PyPsdCheck::py_type());
  add_class(m, PyWindTimeResult::py_type());
  add_class(m, PyTemporalWindOptions::py_type());
  add_class(m, PyAeroDerivatives::py_type());
  add_class(m, PyFlutterSweep::py_type());
  add_class(m, PyFlutterResult::py_type());
  // 83.
  add_function(m, auto_spectrum_def());
  add_function(m, davenport_coherence_def());
  add_function(m, cross_spectral_velocity_def());
  add_function(m, buffeting_force_map_def());
  add_function(m, force_cross_psd_def());
  add_function(m, buffeting_force_psd_def());
  add_function(m, synthesize_wind_def());
  add_function(m, periodogram_def());
  // Last registration. Only when this call has returned does exec_module report success, so an
  // import never ends normally with a shorter list because of an exception thrown on the way.
  add_function(m, check_synthesized_psd_def());
}

// Body of the exec slot, called by CPython once the module object exists. It follows the C
// convention: 0 for success, −1 with a Python exception set for failure. Returning 0 with an
// exception pending would make CPython raise SystemError.
int exec_module(PyObject* m) {
  // The definition has no create slot, so the import system passes an ordinary module object. The
  // check stops a call with some other object before any attribute is added, and names the
  // object's type in the TypeError.
  if (!PyModule_Check(m)) {
    PyErr_Format(PyExc_TypeError, "'%s' object cannot be converted to 'PyModule'", Py_TYPE(m)->tp_name);
    return -1;
  }
  // A C++ exception must not unwind into the interpreter's C frames, so the registration runs
  // inside this wrapper. The trailing −1 is the value for a body that fails, which is what the
  // import system expects.
  return guarded<int>(
      [&] {
        register_all(m);
        return 0;
      },
      -1);
}

// The slot table stores untyped pointers, hence the cast. The {0, nullptr} entry ends the list,
// and CPython reads slots until it meets it, so a further slot goes before it.
PyModuleDef_Slot slots[] = {{Py_mod_exec, reinterpret_cast<void*>(exec_module)}, {0, nullptr}};

// The 0 after the docstring is the size of the per-module state: none is reserved, and multi-phase
// initialisation requires a value that is not negative. The method table is null because the
// functions are added by register_all when the slot runs. The object is static because CPython
// keeps using it after the init function returns.
PyModuleDef module_def = {PyModuleDef_HEAD_INIT, "vantelorix", "The `vantelorix` Python module.", 0, nullptr, slots,
                          nullptr, nullptr, nullptr};

}  // namespace

}  // namespace vantelorix

// CPython looks the symbol up by name as PyInit_ plus the module name, so the name must stay
// unmangled and match the file that is imported. The visibility attribute keeps it exported when
// the library is built with hidden symbols.
extern "C" __attribute__((visibility("default"))) PyObject* PyInit_vantelorix(void) {
  // Returns the definition and not a finished module. That is the multi-phase protocol: the import
  // system creates the module from it and runs the exec slot afterwards, so nothing is registered
  // at this point.
  return PyModuleDef_Init(&vantelorix::module_def);
}
