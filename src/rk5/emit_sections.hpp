// The analysis and output sections that follow the static solve in a
// converted script, in script order.  Each writes nothing when the deck holds
// nothing for it.
#pragma once
#include <string>

#include "rk5/deck.hpp"

namespace vlx_rk5 {

void emit_traffic(std::string& script, const Deck& deck);       // EXEC SURCH on the TABLIER
void emit_combinations(std::string& script, const Deck& deck);  // ENV / COMB
void emit_phasage(std::string& script, const Deck& deck);       // PHASAGE, with tendon prestress
void emit_stability_modes(std::string& script, const Deck& deck);  // EXEC FLAMBEMENT, EXEC MODE
void emit_dynamics(std::string& script, const Deck& deck);      // EXEC SPECTRE REPONSE, EXEC HISTORIQUE
void emit_fire(std::string& script, const Deck& deck);          // INCENDIE
void emit_views(std::string& script, const Deck& deck);         // SORTIE / RESU views, ECRIRE listing

}  // namespace vlx_rk5
