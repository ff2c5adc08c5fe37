// The option tables of the dynamics bindings: the optional factors of the
// design spectra, and the defaults of the modal, time-history, mass, damping
// and seismic-check arguments (small structs here: those values reach the
// engine one by one, or as words the bindings parse).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "analysis/dynamics/spectrum.hpp"
#include "py/binding/option_fields.hpp"

namespace vantelorix::dynamics_options {

using vlx_py::field;
using vlx_py::option_table;
namespace dyn = vlx_analysis::dynamics;

inline constexpr auto ec8_design =
    option_table<dyn::Ec8Design>("Spectrum.ec8_design", field<&dyn::Ec8Design::beta>("beta"));

inline constexpr auto ps92 = option_table<dyn::Ps92>("Spectrum.ps92", field<&dyn::Ps92::q>("q"),
                                                     field<&dyn::Ps92::design>("design"));

// Extra nodal masses of a modal analysis: (node, six diagonal terms), or
// (node, a full symmetric 6x6 block).
struct NodalMasses {
  std::vector<std::tuple<int64_t, std::array<double, 6>>> nodal_masses;
};
struct NodalBlocks {
  std::vector<std::tuple<int64_t, std::array<std::array<double, 6>, 6>>> nodal_blocks;
};
inline constexpr auto modal_analysis =
    option_table<NodalMasses>("Model.modal_analysis", field<&NodalMasses::nodal_masses>("nodal_masses"));
inline constexpr auto modal_analysis_on_state = vlx_py::renamed("Model.modal_analysis_on_state", modal_analysis);
inline constexpr auto modal_analysis_full =
    option_table<NodalBlocks>("Model.modal_analysis_full", field<&NodalBlocks::nodal_blocks>("nodal_blocks"));

// A mass a direct analysis adds at a node: `(node, [six terms])` as
// modal_analysis takes it, or `(node, six rows of six)` as modal_analysis_full
// does, both in global axes; kept as its 6x6 block.
struct NodalMassArg {
  int64_t node = 0;
  std::array<std::array<double, 6>, 6> block{};
};
struct NodalMassList {
  std::vector<NodalMassArg> nodal_masses;
};
inline constexpr auto seismic_force =
    option_table<NodalMassList>("Model.seismic_force", field<&NodalMassList::nodal_masses>("nodal_masses"));

// The directions whose cumulative mass ratio selects a mode count.
struct ModeDirections {
  std::vector<uint64_t> directions{0, 1, 2};
};
inline constexpr auto select_modes_by_ratio = option_table<ModeDirections>(
    "ModalResult.select_modes_by_ratio", field<&ModeDirections::directions>("directions"));
inline constexpr auto select_modes_each_direction =
    vlx_py::renamed("ModalResult.select_modes_each_direction", select_modes_by_ratio);

struct AverageDamping {
  uint64_t direction = 0;
};
inline constexpr auto average_modal_damping = option_table<AverageDamping>(
    "ModalResult.average_modal_damping", field<&AverageDamping::direction>("direction"));

// The damping ratio and the modal combination rule of a spectral response.
struct SpectralResponse {
  double xi = 0.05;
  std::string rule = "srss";
};
struct SpectralResponseModalDamping {
  std::string rule = "cqc";
};
inline constexpr auto response_spectrum =
    option_table<SpectralResponse>("ModalResult.response_spectrum", field<&SpectralResponse::xi>("xi"),
                                   field<&SpectralResponse::rule>("rule"));
inline constexpr auto response_spectrum_modal_damping = option_table<SpectralResponseModalDamping>(
    "ModalResult.response_spectrum_modal_damping", field<&SpectralResponseModalDamping::rule>("rule"));

// The step of the Newmark / HHT integrations: the scheme word and the HHT alpha.
struct StepScheme {
  std::string scheme = "average";
  double alpha = 0.0;
};
inline constexpr auto time_history_modal =
    option_table<StepScheme>("ModalResult.time_history_modal", field<&StepScheme::scheme>("scheme"),
                             field<&StepScheme::alpha>("alpha"));

// A direct integration: initial state, Rayleigh coefficients (a, b), step
// and the masses added at nodes.
struct DirectIntegration {
  std::vector<double> u0;
  std::vector<double> v0;
  std::tuple<double, double> rayleigh{0.0, 0.0};
  StepScheme step;
  std::vector<NodalMassArg> nodal_masses;
};
inline constexpr auto time_history = option_table<DirectIntegration>(
    "Model.time_history", field<&DirectIntegration::u0>("u0"), field<&DirectIntegration::v0>("v0"),
    field<&DirectIntegration::rayleigh>("rayleigh"), field<&DirectIntegration::step, &StepScheme::scheme>("scheme"),
    field<&DirectIntegration::step, &StepScheme::alpha>("alpha"),
    field<&DirectIntegration::nodal_masses>("nodal_masses"));

// The HSLM speed sweep: damping, step and masses added at nodes as a direct
// integration, the start abscissa of the train and the steps of one crossing.
struct ResonanceSweep {
  std::tuple<double, double> rayleigh{0.0, 0.0};
  StepScheme step;
  double r0 = 0.0;
  uint64_t nsteps_per_crossing = 1000;
  std::vector<NodalMassArg> nodal_masses;
};
inline constexpr auto hslm_resonance_sweep = option_table<ResonanceSweep>(
    "Model.hslm_resonance_sweep", field<&ResonanceSweep::rayleigh>("rayleigh"),
    field<&ResonanceSweep::step, &StepScheme::scheme>("scheme"),
    field<&ResonanceSweep::step, &StepScheme::alpha>("alpha"), field<&ResonanceSweep::r0>("r0"),
    field<&ResonanceSweep::nsteps_per_crossing>("nsteps_per_crossing"),
    field<&ResonanceSweep::nodal_masses>("nodal_masses"));

// The optional line densities of a consistent mass block: a law word and its
// parameters each, uniform zero by default.
struct LineMassLaws {
  std::string iota_kind = "uni";
  std::vector<double> iota_params{0.0};
  std::string riy_kind = "uni";
  std::vector<double> riy_params{0.0};
  std::string riz_kind = "uni";
  std::vector<double> riz_params{0.0};
};
inline constexpr auto consistent_line_mass_block = option_table<LineMassLaws>(
    "consistent_line_mass_block", field<&LineMassLaws::iota_kind>("iota_kind"),
    field<&LineMassLaws::iota_params>("iota_params"), field<&LineMassLaws::riy_kind>("riy_kind"),
    field<&LineMassLaws::riy_params>("riy_params"), field<&LineMassLaws::riz_kind>("riz_kind"),
    field<&LineMassLaws::riz_params>("riz_params"));

struct PointInertia {
  std::array<double, 3> j{0.0, 0.0, 0.0};
};
inline constexpr auto eccentric_point_mass =
    option_table<PointInertia>("eccentric_point_mass", field<&PointInertia::j>("j"));

struct ModalRatioWeight {
  double pond = 1.0;
};
inline constexpr auto rayleigh_modal_ratio =
    option_table<ModalRatioWeight>("rayleigh_modal_ratio", field<&ModalRatioWeight::pond>("pond"));

// The quantity of a ductility demand ("displacement" or "curvature").
struct DuctilityQuantity {
  std::string quantity = "displacement";
};
inline constexpr auto ductility_demand =
    option_table<DuctilityQuantity>("ductility_demand", field<&DuctilityQuantity::quantity>("quantity"));
inline constexpr auto ductility_check = vlx_py::renamed("ductility_check", ductility_demand);

// The velocity bound, relative to the peak, under which a motion has settled.
struct SettledTolerance {
  double tol = 0.02;
};
inline constexpr auto residual_displacement_settled =
    option_table<SettledTolerance>("residual_displacement_settled", field<&SettledTolerance::tol>("tol"));

}  // namespace vantelorix::dynamics_options
