// The option tables of the phasing bindings: the time-dependent concrete law,
// the tendon loss chain and the pretension bond profile.  Arguments that are
// words or objects (cement, relaxation, pretension, state) are read by the
// bindings themselves.
#pragma once
#include "model/creep.hpp"
#include "model/prestress_pretension_bond.hpp"
#include "model/prestress_tendon_losses.hpp"
#include "py/binding/option_fields.hpp"

namespace vantelorix::phasing_options {

using vlx_py::field;
using vlx_py::option_table;
using Law = vlx_model::creep::TimeDependentConcrete;
using Losses = vlx_model::prestress::TendonLosses;
using Bond = vlx_model::prestress::PretensionBond;

inline constexpr auto concrete = option_table<Law>(
    "Concrete", field<&Law::rh>("rh"), field<&Law::h0>("h0"), field<&Law::rm>("rm"), field<&Law::ts>("ts"),
    field<&Law::km>("km"), field<&Law::rho_s>("rho_s"), field<&Law::n>("n"), field<&Law::jb>("jb"),
    field<&Law::jp>("jp"), field<&Law::theta_max>("theta_max"), field<&Law::tpa>("tpa"), field<&Law::w>("w"),
    field<&Law::c>("c"), field<&Law::ag>("ag"), field<&Law::material>("material"),
    field<&Law::linear_creep>("linear_creep"), field<&Law::tensile_creep>("tensile_creep"));

inline constexpr auto tendon_losses = option_table<Losses>(
    "TendonLosses", field<&Losses::p0>("p0"), field<&Losses::mu>("mu"), field<&Losses::alpha>("alpha"),
    field<&Losses::k>("k"), field<&Losses::s>("s"), field<&Losses::delta>("delta"), field<&Losses::ep>("ep"),
    field<&Losses::ap>("ap"), field<&Losses::sigma_pi>("sigma_pi"), field<&Losses::fpk>("fpk"),
    field<&Losses::bonded>("bonded"), field<&Losses::tendon_length>("tendon_length"));
// Timeline.prestress_losses takes the same chain after its `tendon`.
inline constexpr auto timeline_losses = vlx_py::renamed("Timeline.prestress_losses", tendon_losses);

inline constexpr auto pretension_bond = option_table<Bond>(
    "PretensionBond", field<&Bond::origin_transfer>("origin_transfer"), field<&Bond::origin_offset>("origin_offset"),
    field<&Bond::extremity_transfer>("extremity_transfer"), field<&Bond::extremity_offset>("extremity_offset"));
// ... and the bond profile's transmission length and ends.
inline constexpr auto timeline_bond = option_table<Bond>(
    "Timeline.prestress_losses", field<&Bond::l_bt>("l_bt"), field<&Bond::origin_transfer>("origin_transfer"),
    field<&Bond::origin_offset>("origin_offset"), field<&Bond::extremity_transfer>("extremity_transfer"),
    field<&Bond::extremity_offset>("extremity_offset"));

}  // namespace vantelorix::phasing_options
