// ENV/COMB definitions of a converted deck as combinations and envelopes of
// the static results `res`.
#pragma once
#include <string>

#include "rk5/deck.hpp"
#include "rk5/emit_case_positions.hpp"

namespace vlx_rk5 {

// The lines of one definition: its envelope or combination, or one NOTE
// saying why it is skipped.
void emit_one_env_def(std::string& script, const EnvDef& def, const SolvedCases& cases);

// Whether the script defines `lam` (a buckling-load request whose case is in
// the solved model).
bool buckling_loads_emitted(const Deck& deck);

}  // namespace vlx_rk5
