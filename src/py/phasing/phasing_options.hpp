// The option tables of the phasing bindings: the time-dependent concrete law,
// the tendon loss chain and the pretension bond profile; the small structs of
// the arguments the bindings read one by one or as words they parse (the
// cement class, a timeline's pretension law, the events' bars, supports,
// modes and hinge releases, the creep and phasage runs' case, date scheme and
// kernel, a phasage envelope's states).  Objects (a bond profile, a state)
// are read by the bindings themselves.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/creep.hpp"
#include "model/prestress_pretension_bond.hpp"
#include "model/prestress_tendon_losses.hpp"
#include "py/binding/args.hpp"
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


// The cement class of a concrete law, as a word (slow/normal/rapid).
struct CementWord {
  std::string cement = "normal";
};
inline constexpr auto concrete_cement = option_table<CementWord>("Concrete", field<&CementWord::cement>("cement"));

// A timeline tendon's relaxation class and pretension bond law, as words, the
// bilinear law's parameters and whether the strand is still on the bench.
struct PretensionLaw {
  std::optional<std::string> relaxation;
  std::optional<std::string> pretension;
  double bond_lg1 = 0.0;
  double bond_alpha = 0.0;
  bool on_bench = false;
};
inline constexpr auto timeline_pretension = option_table<PretensionLaw>(
    "Timeline.prestress_losses", field<&PretensionLaw::relaxation>("relaxation"),
    field<&PretensionLaw::pretension>("pretension"), field<&PretensionLaw::bond_lg1>("bond_lg1"),
    field<&PretensionLaw::bond_alpha>("bond_alpha"), field<&PretensionLaw::on_bench>("on_bench"));

// The bars and supports an activation event touches.
struct EventTargets {
  std::vector<int64_t> bars;
  std::vector<int64_t> supports;
};
inline constexpr auto deactivate = option_table<EventTargets>(
    "Timeline.deactivate", field<&EventTargets::bars>("bars"), field<&EventTargets::supports>("supports"));

// An activation: its targets and the concrete age of its bars, when given.
struct Activation {
  EventTargets targets;
  std::optional<double> age;
};
inline constexpr auto activate = option_table<Activation>(
    "Timeline.activate", field<&Activation::targets, &EventTargets::bars>("bars"),
    field<&Activation::targets, &EventTargets::supports>("supports"), field<&Activation::age>("age"));

// An activation on a deformed carrier: how the new parts are placed ("rel"
// or "abs"), how their weight reaches the carrier, and the carrier bar.
struct PlacedActivation {
  EventTargets targets;
  std::string mode = "rel";
  std::string rule = "rigid_lever";
  std::optional<int64_t> carrier;
  std::optional<double> age;
};
inline constexpr auto activate_placed = option_table<PlacedActivation>(
    "Timeline.activate_placed", field<&PlacedActivation::targets, &EventTargets::bars>("bars"),
    field<&PlacedActivation::targets, &EventTargets::supports>("supports"), field<&PlacedActivation::mode>("mode"),
    field<&PlacedActivation::rule>("rule"), field<&PlacedActivation::carrier>("carrier"),
    field<&PlacedActivation::age>("age"));

// A jack's mode, as a word (absolu / relatif / fois).
struct JackMode {
  std::string mode = "relatif";
};
inline constexpr auto jack = option_table<JackMode>("Timeline.jack", field<&JackMode::mode>("mode"));

// The rotations a hinge releases.
struct HingeReleases {
  bool ry = false;
  bool rz = false;
};
inline constexpr auto place_hinge = option_table<HingeReleases>(
    "Timeline.place_hinge", field<&HingeReleases::ry>("ry"), field<&HingeReleases::rz>("rz"));
inline constexpr auto replace_hinge = vlx_py::renamed("Timeline.replace_hinge", place_hinge);

// The load case a creep run reads, by index (>= 0).
struct CaseChoice {
  vlx_py::CaseIndex case_index;
};
inline constexpr auto creep_phasing =
    option_table<CaseChoice>("Model.solve_creep_phasing", field<&CaseChoice::case_index>("case"));

// The dates of an automatic creep run: the scheme as a word ("construction"
// or "aging"), the first step (days) and the case.
struct CreepDates {
  std::string scheme = "construction";
  double d0 = 1.0;
  vlx_py::CaseIndex case_index;
};
inline constexpr auto creep_phasing_auto =
    option_table<CreepDates>("Model.solve_creep_phasing_auto", field<&CreepDates::scheme>("scheme"),
                             field<&CreepDates::d0>("d0"), field<&CreepDates::case_index>("case"));

// The creep kernel of a phasage run, as a word.
struct CreepKernelWord {
  std::string kernel = "one_shot";
};
inline constexpr auto phasage_kernel =
    option_table<CreepKernelWord>("Model.solve_phasage", field<&CreepKernelWord::kernel>("kernel"));

// The states a phasage envelope keeps (none: all) and whether it combines them.
struct EnvelopeStates {
  std::vector<std::string> labels;
  bool comb = false;
};
inline constexpr auto phasage_envelope = option_table<EnvelopeStates>(
    "Phasage.envelope", field<&EnvelopeStates::labels>("labels"), field<&EnvelopeStates::comb>("comb"));

}  // namespace vantelorix::phasing_options
