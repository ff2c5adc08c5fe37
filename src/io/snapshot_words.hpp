// The words through which the snapshot text carries enumerations.  Each
// reader answers nothing for any other text (compared byte for byte).
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "analysis/phasing/phase_event.hpp"
#include "model/prestress_pretension_bond.hpp"

namespace vlx_io {

// "origin" / "extremity".
std::string_view bar_end_word(vlx_analysis::phasing::BarEnd e);
std::optional<vlx_analysis::phasing::BarEnd> bar_end_of_word(std::string_view w);
// Classes 1, 2, 3: "class1_ordinary" / "class2_low_relaxation" / "class3_bars".
std::string_view relaxation_word(uint8_t cls);
std::optional<uint8_t> relaxation_of_word(std::string_view w);
// "on_bench" / "transferred".
std::string_view bench_state_word(vlx_model::prestress::BenchState s);
std::optional<vlx_model::prestress::BenchState> bench_state_of_word(std::string_view w);
// "lineaire" / "parabol" / "bilineaire".
std::string_view bond_law_word(vlx_model::prestress::BondLaw::Kind k);
std::optional<vlx_model::prestress::BondLaw::Kind> bond_law_of_word(std::string_view w);
// "rel" / "abs".
std::string_view placement_mode_word(vlx_analysis::phasing::PlacementMode m);
std::optional<vlx_analysis::phasing::PlacementMode> placement_mode_of_word(std::string_view w);
// "rigid_lever" / "qvd_compat_plain_copy" (not the timeline's "qvd_compat").
std::string_view repercussion_rule_word(vlx_analysis::phasing::RepercussionRule r);
std::optional<vlx_analysis::phasing::RepercussionRule> repercussion_rule_of_word(std::string_view w);

}  // namespace vlx_io
