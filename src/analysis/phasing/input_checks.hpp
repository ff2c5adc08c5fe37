// Inputs of a phasing run that cannot be right, found before anything is
// solved: a non-finite date, load, jack or tendon value, a concrete law with
// a non-finite or out-of-range parameter.  Each text names the value.
#pragma once
#include <optional>
#include <string>

#include "analysis/phasing/phase_event.hpp"
#include "model/creep.hpp"
#include "model/load_values.hpp"

namespace vlx_analysis::phasing {

// What is wrong with the law's parameters, or nothing.
std::optional<std::string> law_defect(const vlx_model::creep::TimeDependentConcrete& law);
// What is wrong with the numbers an event carries, or nothing.
std::optional<std::string> event_defect(const PhaseEvent& event);
// What is wrong with one load's numbers: vlx_model::load_defect.
using vlx_model::load_defect;

}  // namespace vlx_analysis::phasing
